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
#include <time.h>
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

/// Workers and the battles waiting for them: what a league, a ladder's play
/// and a ladder's worker each hand out and collect the same way.
struct WorkerPool {
  std::vector<Worker> workers;
  std::deque<uint32_t> queue{};  ///< to be handed out, the first first
};

/// How many battles the pool's workers hold, handed out or waiting.
int battlesInHand(const WorkerPool& pool);

/// Ends every worker's orders, so that each ends after the battles it
/// holds; with `kill`, at once (SIGTERM), what it holds counting for nothing.
void endOrders(WorkerPool* pool, bool kill);

/// Hands out what the queue holds: each worker one battle, then each one
/// more, ahead, so that it goes on from one to the next without waiting for
/// what is done with the last, and none is given a second while another
/// has none. A worker not running is started by `start` first; a battle's
/// order is `orderOf` it. False where either fails.
bool handOut(WorkerPool* pool, const std::function<bool(size_t slot, Worker* worker)>& start,
             const std::function<bool(uint32_t battle, std::string* order)>& orderOf);

/// Ends the orders of each worker that holds nothing, once no more
/// battles will come (`noMore`): a worker kept idle keeps its seats.
void endIdleOrders(WorkerPool* pool, bool noMore);

/// Waits for the workers' reports, up to `wait` (null: until one comes),
/// with the signal mask `mask` while it waits, so that a stop signal held
/// otherwise ends the wait; hands each report to `onReport`, and each
/// worker that ended, reaped, to `onGone` with the battles it held and its
/// wait status. A descriptor `alsoWake` (-1: none) that becomes readable
/// ends the wait too. False where no worker runs, and so none is waited for.
bool collectReports(WorkerPool* pool, const timespec* wait, const sigset_t& mask,
                    const std::function<void(const WorkerReport& report)>& onReport,
                    const std::function<void(const std::deque<uint32_t>& given, int status)>& onGone,
                    int alsoWake = -1);

}  // namespace sparring
