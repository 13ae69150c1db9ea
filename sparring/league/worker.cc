// A league's worker: its start, its orders and its reports.
#include "sparring/league/worker.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sparring/common/exit_codes.h"
#include "sparring/common/interrupted.h"
#include "sparring/process/containment.h"
#include "sparring/process/descriptors.h"

namespace sparring {

namespace {

/// An order's head on the pipe; the order follows.
struct OrderHead {
  // Heads cross the pipe as raw bytes. Both ends are the same program, forked, so layout and byte
  // order agree without conversion.
  uint32_t battle;
  uint32_t size;
};

/// A report's head on the pipe; its line follows.
struct ReportHead {
  uint32_t battle;
  int32_t status;
  uint32_t size;
  // The transcript follows the line directly with no separator; the two sizes alone tell them
  // apart.
  uint32_t transcriptSize;
};

/// Writes all of `size` bytes; false if the pipe is gone.
bool writeAll(int fd, const char* data, size_t size) {
  // A write to a pipe may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (size > 0) {
    ssize_t put = retryInterrupted([&] { return write(fd, data, size); });
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

/// Reads all of `size` bytes; false at the pipe's end or on a signal while
/// nothing was read yet, if `stop` is set by it.
bool readAll(int fd, char* data, size_t size, const volatile sig_atomic_t* stop) {
  // A size of 0 succeeds without touching the pipe, which is how an empty order or transcript is
  // read.
  while (size > 0) {
    ssize_t got = read(fd, data, size);
    if (got < 0 && errno == EINTR) {
      // Only a signal that set `stop` ends the read; after others it starts again. With a null
      // `stop`, as readReport passes, it always starts again.
      if (stop != nullptr && *stop) return false;
      continue;
    }
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The worker's whole life after its set-up: one battle at a time until the orders pipe ends or
// `stop` is set. It leaves through _exit, so the forked child never runs the parent's exit
// handlers or flushes its copied stdio buffers.
[[noreturn]] void work(const PlayInWorker& play, const std::function<void()>& finish,
                       const volatile sig_atomic_t* stop, int orders, int reports) {
  for (;;) {
    OrderHead order{0, 0};
    // The parent ends a worker by closing its orders pipe: the read then fails here, and the
    // worker finishes with kExitDone.
    if (*stop || !readAll(orders, reinterpret_cast<char*>(&order), sizeof order, stop)) break;
    std::string text(order.size, '\0');
    if (!readAll(orders, text.data(), text.size(), stop)) break;
    WorkerReport report = play(order.battle, text);
    // The number is the order's, not the report's own, so that readReport can match it against
    // `given`.
    ReportHead head{order.battle, report.status, static_cast<uint32_t>(report.line.size()),
                    static_cast<uint32_t>(report.transcript.size())};
    std::string message(reinterpret_cast<const char*>(&head), sizeof head);
    message += report.line + report.transcript;
    if (!writeAll(reports, message.data(), message.size())) {
      finish();
      _exit(1);
    }
  }
  finish();
  _exit(*stop ? exitForSignal(*stop) : kExitDone);
}

}  // namespace

// Orders run from parent to child and reports back, over one pipe each. On failure the pipe ends
// made so far are closed, `error` is set and `worker` is left as it was.
bool startWorker(const std::function<void()>& setUp, const PlayInWorker& play,
                 const std::function<void()>& finish, const volatile sig_atomic_t* stop,
                 const std::vector<int>& kept, Worker* worker, std::string* error) {
  int orders[2], reports[2];
  if (pipe2(orders, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + strerror(errno);
    return false;
  }
  if (pipe2(reports, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + strerror(errno);
    close(orders[0]);
    close(orders[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setUp();
    std::vector<int> ours = kept;
    ours.push_back(orders[0]);
    ours.push_back(reports[1]);
    // A child holding a copy of another worker's orders pipe would keep that pipe open after the
    // parent closed it, and that worker would never see its end.
    keepOnlyDescriptors(ours);  // the other workers' pipes among them
    // Does not return, so the child never runs the parent's half below.
    work(play, finish, stop, orders[0], reports[1]);
  }
  // The parent must drop its copy of the reports' writing end, or reading would never come to an
  // end when the worker dies.
  close(orders[0]);
  close(reports[1]);
  if (pid < 0) {
    *error = std::string("cannot start a worker: ") + strerror(errno);
    close(orders[1]);
    close(reports[0]);
    return false;
  }
  *worker = Worker{pid, orders[1], reports[0], {}};
  return true;
}

// A battle joins `given` only once its order is wholly written; on false the caller still has it
// to give.
bool giveBattle(Worker* worker, uint32_t battle, const std::string& order) {
  OrderHead head{battle, static_cast<uint32_t>(order.size())};
  std::string message(reinterpret_cast<const char*>(&head), sizeof head);
  message += order;
  if (worker->orders < 0 || !writeAll(worker->orders, message.data(), message.size())) {
    return false;
  }
  worker->given.push_back(battle);
  return true;
}

// Blocks until the whole report is in. False means the pipe ended or failed, and `report` may then
// be partly filled.
bool readReport(Worker* worker, WorkerReport* report) {
  ReportHead head;
  if (!readAll(worker->reports, reinterpret_cast<char*>(&head), sizeof head, nullptr)) {
    return false;
  }
  report->battle = head.battle;
  report->status = head.status;
  report->line.assign(head.size, '\0');
  if (!readAll(worker->reports, report->line.data(), head.size, nullptr)) return false;
  report->transcript.assign(head.transcriptSize, '\0');
  if (!readAll(worker->reports, report->transcript.data(), head.transcriptSize, nullptr)) {
    return false;
  }
  // Orders are played in the order given, so the battle reported is expected at the front.
  if (!worker->given.empty() && worker->given.front() == head.battle) worker->given.pop_front();
  return true;
}

// Battles still queued plus those given but not yet reported: 3 queued and two workers with 2 and
// 1 make 6.
int battlesInHand(const WorkerPool& pool) {
  int count = static_cast<int>(pool.queue.size());
  for (const Worker& worker : pool.workers) count += static_cast<int>(worker.given.size());
  return count;
}

// Neither waits for the workers nor forgets them: pids and report pipes stay, so collectReports
// can still take their last reports and their ends.
void endOrders(WorkerPool* pool, bool kill) {
  for (Worker& worker : pool->workers) {
    if (worker.pid > 0 && kill) ::kill(worker.pid, SIGTERM);
    if (worker.orders >= 0) close(worker.orders);
    // Marks it closed, so that endWorker does not close the number again after it may have been
    // reused.
    worker.orders = -1;
  }
}

bool handOut(WorkerPool* pool, const std::function<bool(size_t slot, Worker* worker)>& start,
             const std::function<bool(uint32_t battle, std::string* order)>& orderOf) {
  // The first round gives each worker one battle before the second gives any a spare. With 3
  // workers and 4 battles, all idle, the fourth goes to the first worker. The spare waits in the
  // pipe, so a worker can go on without waiting for the parent.
  for (size_t depth = 1; depth <= 2; ++depth) {
    for (size_t slot = 0; slot < pool->workers.size() && !pool->queue.empty(); ++slot) {
      Worker& worker = pool->workers[slot];
      if (worker.pid < 0 && !start(slot, &worker)) return false;
      if (worker.given.size() >= depth) continue;
      std::string order;
      if (!orderOf(pool->queue.front(), &order)) return false;
      // If the order cannot be written, the battle stays at the front of the queue for the next
      // slot.
      if (giveBattle(&worker, pool->queue.front(), order)) pool->queue.pop_front();
    }
  }
  return true;
}

// Closing the orders of a worker with nothing in hand lets it finish by itself; collectReports
// then meets the end of its reports pipe.
void endIdleOrders(WorkerPool* pool, bool noMore) {
  if (!noMore || !pool->queue.empty()) return;
  for (Worker& worker : pool->workers) {
    if (worker.given.empty() && worker.orders >= 0) {
      close(worker.orders);
      worker.orders = -1;
    }
  }
}

bool collectReports(WorkerPool* pool, const timespec* wait, const sigset_t& mask,
                    const std::function<void(const WorkerReport& report)>& onReport,
                    const std::function<void(const std::deque<uint32_t>& given, int status)>& onGone,
                    int alsoWake) {
  std::vector<pollfd> watched;
  // Slots without a process are skipped, so an index in `watched` is not a slot; `whose` maps it
  // back.
  std::vector<size_t> whose;
  for (size_t slot = 0; slot < pool->workers.size(); ++slot) {
    if (pool->workers[slot].pid < 0) continue;
    watched.push_back({pool->workers[slot].reports, POLLIN, 0});
    whose.push_back(slot);
  }
  // Tested before `alsoWake` is added: with no worker left there is nothing to collect, and the
  // call does not wait for that descriptor alone.
  if (watched.empty()) return false;
  size_t reports = watched.size();
  if (alsoWake >= 0) watched.push_back({alsoWake, POLLIN, 0});
  // ppoll puts `mask` in place only for the wait, in one step, so a signal blocked until then
  // cannot slip in just before it and be missed.
  if (ppoll(watched.data(), watched.size(), wait, &mask) <= 0) return true;  // a stop, or time
  // Stops short of the `alsoWake` entry, which only ends the wait; reading it is left to the
  // caller.
  for (size_t k = 0; k < reports; ++k) {
    if (watched[k].revents == 0) continue;
    Worker& worker = pool->workers[whose[k]];
    WorkerReport report;
    if (readReport(&worker, &report)) {
      onReport(report);
      continue;
    }
    // Copied first, because endWorker resets the worker, and onGone needs the battles it left
    // unreported.
    std::deque<uint32_t> given = worker.given;
    int status = endWorker(&worker);
    onGone(given, status);
  }
  return true;
}

int endWorker(Worker* worker) {
  // The pipes are closed before the reap, so that a worker still waiting for orders sees their end
  // and can exit.
  if (worker->orders >= 0) close(worker->orders);
  if (worker->reports >= 0) close(worker->reports);
  int status = 0;
  if (worker->pid > 0) reap(worker->pid, &status);
  *worker = Worker{};
  return status;
}

}  // namespace sparring
