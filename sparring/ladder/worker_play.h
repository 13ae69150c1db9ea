#pragma once
// A worker that plays for a ladder whose store is a database, from any
// machine that reaches it: it takes battles under a lease (worker_link.h),
// held a few at a time for its jobs, renews their leases while they play,
// fetches each robot's files by their hash into a cache of its own and
// checks them before use, plays every battle boxed, and hands in each
// result with its transcript's hash, once. A result whose lease ran out is
// dropped, saying so in the worker's log; a worker stopped, killed or cut
// off loses its leases when they run out, and its battles go to others.

#include <signal.h>

#include <functional>
#include <string>

#include "sparring/ladder/play.h"
#include "sparring/ladder/worker_link.h"

namespace sparring {

struct WorkerPlay {
  int jobs = 1;                 ///< battles side by side
  long long leaseSeconds = 60;  ///< how long a battle is held without a renewal
  LadderPlay play;              ///< how each battle is boxed and kept
};

/// Plays for the ladder behind `link` as `how` says, keeping its robots'
/// files and kept battles in the folder `cache`, until `stop` is set; the
/// exit status for sparring. What becomes of each battle is told to
/// `tell`, a line each: the worker's log.
int playAsWorker(const WorkerLink& link, const std::string& cache, const WorkerPlay& how,
                 const volatile sig_atomic_t* stop,
                 const std::function<void(const std::string&)>& tell, std::string* error);

}  // namespace sparring
