#pragma once
// A league's worker: a process of its own, forked from the league's once,
// that plays the battles it is handed one after another, so that a battle
// costs no fork and no exit of its own. The league hands it a battle's
// number on its orders pipe, and may hand it the next before the last has
// ended, so that it never waits on the league's bookkeeping; the worker
// tells each battle's end on its reports pipe, in the order it was handed
// them: the battle's number, its exit status, its result line and its
// transcript's hash. Should
// a battle crash the worker, the league sees its reports pipe end with
// that battle still in hand.

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sparring {

/// What a worker tells of a battle it played.
struct WorkerReport {
  uint32_t battle = 0;
  int status = 0;    ///< the exit status of `sparring` for that battle alone
  std::string line;  ///< its line of results.jsonl, without its line feed; "" if none
  std::string transcript;  ///< the SHA-256 of its transcript, where it was asked for
};

/// The league's side of a worker.
struct Worker {
  pid_t pid = -1;
  int orders = -1;             ///< where its battles are handed to it
  int reports = -1;            ///< where it tells of their ends
  std::deque<uint32_t> given;  ///< handed to it and not told of yet, in order
};

/// Plays one battle in the worker, as its order says; the report of it.
using PlayInWorker = std::function<WorkerReport(uint32_t battle, const std::string& order)>;

/// Forks a worker that plays each battle it is handed with `play`, until
/// its orders end or `stop` is set, keeping only the standard descriptors
/// and `kept` of ours; `setUp` is run in it first, `finish` last. False,
/// with `error` told why, if it cannot be started.
bool startWorker(const std::function<void()>& setUp, const PlayInWorker& play,
                 const std::function<void()>& finish, const volatile sig_atomic_t* stop,
                 const std::vector<int>& kept, Worker* worker, std::string* error);

/// Hands `battle` to the worker, with its `order`; false if its orders
/// pipe is gone.
bool giveBattle(Worker* worker, uint32_t battle, const std::string& order = "");

/// Reads the worker's next report, waiting for it; false once its reports
/// end, with the worker gone or going.
bool readReport(Worker* worker, WorkerReport* report);

/// Closes the league's ends and reaps the worker; its wait status.
int endWorker(Worker* worker);

}  // namespace sparring
