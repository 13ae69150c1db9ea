// The lockstep wait: the looks at /proc that tell a robot waits, its CPU
// budget and the backstop.
#include "sparring/host/lockstep.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sparring/common/clock.h"
#include "sparring/host/blocked_call.h"
#include "sparring/host/proc_watch.h"

namespace sparring {

namespace {

/// Makes anew the list of the robot's processes and threads.
void listThreads(RobotLink* link) {
  link->watch.crowded = !watchProcesses(link->pid, &link->watch.processes, &link->watch.family);
}

/// Makes the list anew because the robot's processes or threads came or
/// went: the CPU time that costs us is the robot's, charged as its own, so
/// that a robot that starts and ends processes without end pays for the
/// watching it causes, and our share of the machine stays bounded by its
/// budget.
void relistCharged(RobotLink* link) {
  timespec before, after;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  listThreads(link);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  long long spent =
      (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
  link->watch.cpuNs += spent;
  link->watch.watchingNs += spent;
}

/// The tasks the list holds: every thread of every process in it.
int listedTasks(const RobotWatch& watch) {
  size_t tasks = 0;
  for (const ProcessWatch& process : watch.processes) tasks += process.threads.size();
  return static_cast<int>(tasks);
}

/// Of the robots not yet settled, the one whose list holds the most threads.
size_t mostThreads(const std::vector<RobotLink*>& links) {
  size_t most = 0;
  int threads = -1;
  for (size_t i = 0; i < links.size(); ++i) {
    if (links[i]->watch.settled) continue;
    int listed = listedTasks(links[i]->watch);
    if (listed > threads) {
      most = i;
      threads = listed;
    }
  }
  return most;
}

/// Whether robot `most`'s threads, each watched through a few descriptors,
/// take more than its share of half of those we may open, and are more
/// than any runtime starts of itself: where a robot of a few threads cannot
/// be watched, the want is ours.
bool needsMoreThanItsShare(const std::vector<RobotLink*>& links, size_t most) {
  constexpr long long kFilesPerThread = 5;
  constexpr int kFewThreads = 64;
  if (listedTasks(links[most]->watch) <= kFewThreads) return false;
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  long long share =
      static_cast<long long>(files.rlim_cur) / (2 * static_cast<long long>(links.size()));
  return listedTasks(links[most]->watch) * kFilesPerThread > share;
}

/// Adds to the robot's CPU time what process `pid` used since its last
/// sample, `ns` in all now.
void addCpuSample(RobotWatch* watch, pid_t pid, long long ns) {
  for (auto& [seenPid, seen] : watch->cpuSeen) {
    if (seenPid != pid) continue;
    // Less than before: the pid names another process by now.
    unsigned long long now = static_cast<unsigned long long>(ns);
    watch->cpuNs += static_cast<long long>(now >= seen ? now - seen : now);
    seen = now;
    return;
  }
  watch->cpuNs += ns;
  watch->cpuSeen.push_back({pid, static_cast<unsigned long long>(ns)});
}

/// The robot is seen waiting, its CPU time just sampled: what it used
/// since it last was is its think time, and its start is over.
void endThinkTime(RobotWatch* watch) {
  watch->thinkNs = watch->cpuNs - watch->cpuAtWait;
  watch->cpuAtWait = watch->cpuNs;
  watch->started = true;
}

enum class Seen { Asleep, Awake, Changed };

/// What the passes over a robot's threads found of its sleeps.
struct Sleepers {
  bool zombie = false;      ///< one of its processes has ended and waits to be reaped
  bool ended = false;       ///< its own process has
  bool timer = false;       ///< a thread sleeps on a timer
  bool readsInput = false;  ///< a thread reads its input, or waits on descriptors
};

/// Whether descriptor `fd` of process `pid` is the robot's input pipe.
bool isInputPipe(const RobotLink& link, pid_t pid, int fd) {
  char path[64], target[64];
  snprintf(path, sizeof path, "/proc/%d/fd/%d", pid, fd);
  ssize_t length = readlink(path, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  char expected[64];
  snprintf(expected, sizeof expected, "pipe:[%lu]", link.inputPipe);
  return strcmp(target, expected) == 0;
}

/// Whether thread `tid` of process `pid` is a Java virtual machine's VM
/// thread, by the name the virtual machine gives it.
bool isVmThread(pid_t pid, pid_t tid) {
  int fd = openProc("/proc/%d/task/%d/comm", pid, tid);
  if (fd < 0) return false;
  char name[32];
  bool read = readAgain(fd, name, sizeof name);
  close(fd);
  return read && strcmp(name, "VM Thread\n") == 0;
}

/// Looks at the sleep of `thread`, proven asleep in `call`: false if it is
/// a short timer, which is part of the answer.
bool sleepIsSettled(const RobotLink& link, ProcessWatch& process, const ThreadWatch& thread,
                    const BlockedCall& call, Sleepers* sleepers) {
  Sleep sleep = sleepOf(call, [&process](uint64_t address, void* into, size_t size) {
    return readMemory(&process, address, into, size);
  });
  if (sleep.timed) {
    if (sleep.leftNs >= 0 && sleep.leftNs <= kShortTimerNs) return false;
    // The VM thread waits a second at a time while the virtual machine
    // runs; on its way out it waits in steps of 10 ms, up to 300 ms, for
    // the threads in native code (a reader asleep in read(2)) to stop. Its
    // end is part of the answer: taken for waiting, the robot would be sent
    // the next round, and its reader woken by it would let it end there.
    if (sleep.leftNs >= 0 && sleep.leftNs <= kVmExitStepNs && isVmThread(process.pid, thread.tid)) {
      return false;
    }
    sleepers->timer = true;
  }
  // Whether it reads its input matters only before its first line.
  if (!link.spoke && !sleepers->readsInput &&
      (sleep.watchesFds || (sleep.readsFd >= 0 && isInputPipe(link, process.pid, sleep.readsFd)))) {
    sleepers->readsInput = true;
  }
  return true;
}

/// Every thread's state: Changed if a thread or process came or went since
/// the list was made, Awake if one of them is not asleep, or sleeps on a
/// short timer.
Seen lookAtStates(RobotLink& link, Sleepers* sleepers) {
  char text[2048], children[1024];
  for (ProcessWatch& process : link.watch.processes) {
    if (!readAgain(process.statFd, text, sizeof text) || text[0] == '\0') return Seen::Changed;
    const char* state = statField(text, 3);
    if (state != nullptr && *state == 'Z') {
      sleepers->zombie = true;
      // The robot's own process; in its box, its init's first child, which
      // ends a moment before its init is woken to reap it.
      bool own = process.pid == link.pid || (link.boxed && link.watch.processes.size() > 1 &&
                                             &process == &link.watch.processes[1]);
      if (own) sleepers->ended = true;
    }
    const char* threads = statField(text, 20);
    if (threads == nullptr || atoi(threads) != static_cast<int>(process.threads.size())) {
      return Seen::Changed;
    }
    for (ThreadWatch& thread : process.threads) {
      // A process of one thread: the state in its own stat is that thread's.
      if (process.threads.size() > 1 &&
          (!readAgain(thread.statFd, text, sizeof text) || text[0] == '\0')) {
        return Seen::Changed;  // the thread has gone
      }
      state = statField(text, 3);
      char letter = state != nullptr ? *state : '?';
      // Asleep, or a thread that has ended and waits to be reaped.
      if (letter != 'S' && letter != 'Z') return Seen::Awake;
      if (letter == 'Z') sleepers->zombie = true;
      if (letter == 'S') {
        // Its call, where we may read it, proves it off its CPU and tells
        // its timer.
        BlockedCall call;
        bool known = false;
        if (!readBlockedCall(&thread, &call, &known)) return Seen::Awake;
        if (known && !sleepIsSettled(link, process, thread, call, sleepers)) return Seen::Awake;
        // "S" is the state a thread sets before it checks whether it must
        // sleep; preempted then, it stays runnable with that letter and its
        // counts still, for as long as others hold the CPU (bash's every
        // wait4 with WNOHANG does this). Only one taken off its CPU's queue
        // sleeps, and only such a one has a place where it sleeps.
        // So for a robot of one thread too: bash, alone between two of the
        // commands it runs, asks wait4 for children it no longer has.
        if (!known && thread.wchanFd >= 0 && !offItsQueue(process.pid, &thread)) {
          return Seen::Awake;
        }
      }
      if (thread.childrenFd >= 0 && (!readAgain(thread.childrenFd, children, sizeof children) ||
                                     thread.children != children)) {
        return Seen::Changed;  // it started a process, or one of them ended
      }
    }
  }
  // In its box, the robot gone from the list has ended, and been reaped:
  // its init is on its way out, and may sleep in its own exit a moment
  // while the kernel takes the box down.
  if (link.boxed && link.watch.processes.size() == 1) sleepers->ended = true;
  // Before its first line a timer is its start-up, unless it already waits
  // for input; with its input closed, a timer is something still to come.
  if (sleepers->timer && ((!link.spoke && !sleepers->readsInput) || link.input < 0)) {
    return Seen::Awake;
  }
  return Seen::Asleep;
}

/// True if no thread ran since `first` was read: the same counts.
bool noneRanSince(const RobotLink& link, const std::vector<Look>& first) {
  std::vector<Look> now;
  return readAllCounts(link.watch.processes, &now) && now == first;
}

/// Whether the robot has taken all it was sent (all there is, once its
/// input is closed). What it wrote is told after the looks.
bool inputIsTaken(const RobotLink& link) {
  return link.toSend.empty() && (link.input < 0 || unreadBytes(link.input) == 0);
}

/// After the looks only what the robot wrote can have changed: nothing is
/// sent to it while it is looked at. Both of its output pipes in one poll;
/// a pipe closed with nothing in it is quiet. (A robot stuck on a full
/// standard error is asleep too, but not waiting for input.)
bool outputIsQuiet(const RobotLink& link) {
  pollfd fds[2] = {{link.output, POLLIN, 0}, {link.errors, POLLIN, 0}};
  int ready = poll(fds, link.errors >= 0 ? 2 : 1, 0);
  return ready == 0 || (ready > 0 && !(fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN));
}

/// The number of tasks in the robot's pids group: its init's and the
/// robot's threads together, and a seat's resident; -1 where it has none.
int tasksInBox(RobotLink* link) {
  RobotWatch& watch = link->watch;
  if (watch.boxTasksFd < 0 && !link->groups.tasks.empty()) {
    watch.boxTasksFd = open((link->groups.tasks + "/pids.current").c_str(), O_RDONLY | O_CLOEXEC);
    if (watch.boxTasksFd < 0) link->groups.tasks.clear();  // looked for once
  }
  char count[32];
  return readAgain(watch.boxTasksFd, count, sizeof count) ? atoi(count) : -1;
}

/// Whether the robot is one thread in one process and has started nothing.
/// Boxed, its box holds only its init and that thread (its group a seat's
/// resident besides): the kernel counts a task in the pids group from
/// before it first runs until it is reaped, so that count alone says so.
/// Without a pids group to count them, its init's one child is the robot.
bool isAlone(RobotLink* link, const ProcessWatch& process, const ThreadWatch& thread) {
  if (link->boxed) {
    int tasks = tasksInBox(link);
    if (tasks >= 0) return tasks == 2 + link->groups.resident && thread.children.empty();
    const ProcessWatch& init = link->watch.processes[0];
    char below[32];
    std::string robot = std::to_string(process.pid) + " ";
    if (init.threads.size() != 1 || init.threads[0].childrenFd < 0 ||
        !readAgain(init.threads[0].childrenFd, below, sizeof below) || robot != below) {
      return false;
    }
  }
  struct stat task;
  char children[16];
  return process.taskFd >= 0 && fstat(process.taskFd, &task) == 0 && task.st_nlink == 3 &&
         readAgain(thread.childrenFd, children, sizeof children) && children[0] == '\0' &&
         thread.children.empty();
}

/// What the quick look at a robot found.
enum class Quick {
  Waits,    ///< proven waiting for input
  Runs,     ///< its one thread runs, or ran while it was looked at
  Unknown,  ///< the quick proof does not apply: make the general one
};

/// Takes all the robot wrote, once it is proven asleep with nothing to wake
/// it but us: what its pipes hold now is all it wrote.
void takeWhatItWrote(RobotLink* link) {
  pollfd fds[2] = {{link->output, POLLIN, 0}, {link->errors, POLLIN, 0}};
  if (poll(fds, link->errors >= 0 ? 2 : 1, 0) <= 0) return;
  if (fds[0].revents != 0) drainOutput(link);
  if (link->errors >= 0 && fds[1].revents != 0) drainErrors(link);
}

/// The proof for the common robot, one thread in one process that we may
/// trace, blocked reading its input: its CPU clock; that it is alone (one
/// thread, no child); that its input pipe is empty, so that it has run
/// since we last wrote; the call it sleeps in, which the kernel shows only
/// of a thread that stayed off its CPU and out of its CPU's queue while it
/// was read (it takes one that a recent kernel leaves there a while off it
/// first), and which, a read of its input pipe, has no timer and is woken
/// only by what we write; its CPU clock again. The clock of another
/// process leaves out the time its thread has run since it was last put
/// on its CPU, but a thread that went to sleep meanwhile, or woke and
/// slept again, moved it: one seen asleep whose clock did not move slept
/// all the while, so it could start nothing, and alone at the first look
/// it was alone at its call. (A thread being woken shows the call it is
/// woken from; with its input taken nothing but a thread or process of its
/// own could wake it.) Its think time is taken from the second read of
/// its clock.
Quick quickLook(RobotLink* link) {
  RobotWatch& watch = link->watch;
  size_t first = link->boxed ? 1 : 0;  // in a box, after its init
  if (!link->toSend.empty() || watch.processes.size() != first + 1 ||
      watch.processes[first].threads.size() != 1 || anyStarved(watch.processes)) {
    return Quick::Unknown;
  }
  ProcessWatch& process = watch.processes[first];
  ThreadWatch& thread = process.threads[0];
  if (thread.syscallFd < 0) return Quick::Unknown;
  long long before = processCpuNs(process.pid);
  if (before < 0 || !isAlone(link, process, thread)) return Quick::Unknown;
  // Taken all, it has run since we wrote. Only then does its call prove it
  // asleep: a thread being woken shows the call it is being woken from.
  if (unreadBytes(link->input) != 0) return Quick::Runs;
  // Only read(2) is taken here, which has no timer: its first argument,
  // the descriptor, is all that is read of the call. Any other call, the
  // general proof.
  BlockedCall call;
  bool known = false;
  if (!readBlockedCall(&thread, &call, &known, 1)) return known ? Quick::Runs : Quick::Unknown;
  if (!known || call.state != BlockedCall::State::InCall || call.number != SYS_read) {
    return Quick::Unknown;
  }
  int readsFd = static_cast<int>(call.args[0]);
  if (readsFd != thread.inputFd) {
    if (!isInputPipe(*link, process.pid, readsFd)) return Quick::Unknown;
    thread.inputFd = readsFd;
  }
  long long after = processCpuNs(process.pid);
  if (after != before) return Quick::Runs;
  addCpuSample(&watch, process.pid, after);
  endThinkTime(&watch);
  return Quick::Waits;
}

/// The CPU time the robot's processes used since the robot was last seen
/// waiting, read when it is seen waiting now.
void noteThinkTime(RobotLink* link) {
  sampleCpu(link);
  endThinkTime(&link->watch);
}

/// The CPU time the robot may use in the current wait: its start's budget
/// until it has first waited for input.
long long budgetNs(const RobotLink& link, const WaitLimits& limits) {
  return (link.watch.started ? limits.cpuMs : limits.startMs) * 1000000LL;
}

/// Whether a thread the robot's list holds runs or is ready to; one gone
/// since the list was made counts as having run.
bool wantsToRun(const RobotLink& link) {
  char text[1024];
  for (const ProcessWatch& process : link.watch.processes) {
    for (const ThreadWatch& thread : process.threads) {
      int fd = process.threads.size() > 1 ? thread.statFd : process.statFd;
      if (fd < 0 && process.starved) continue;  // unseen: the backstop's clock runs on
      if (!readAgain(fd, text, sizeof text) || text[0] == '\0') return true;
      const char* state = statField(text, 3);
      if (state != nullptr && *state == 'R') return true;
    }
  }
  return false;
}

/// Whether a thread of the robot sleeps on a timer of its own, not a short
/// one.
bool sleepsOnATimer(RobotLink* link) {
  for (ProcessWatch& process : link->watch.processes) {
    for (ThreadWatch& thread : process.threads) {
      BlockedCall call;
      bool known = false;
      if (!readBlockedCall(&thread, &call, &known) || !known ||
          call.state != BlockedCall::State::InCall) {
        continue;
      }
      Sleep sleep = sleepOf(call, [&process](uint64_t address, void* into, size_t size) {
        return readMemory(&process, address, into, size);
      });
      if (sleep.timed && (sleep.leftNs < 0 || sleep.leftNs > kShortTimerNs)) return true;
    }
  }
  return false;
}

/// After a sample of the robot's CPU time: true once it has been idle for
/// longer than the backstop. Told idle, its processes are listed anew and
/// looked at again, for the list may be missing the one that runs. Idle
/// asleep on a timer of its own while its answer or its exit is waited
/// for, once its start is over, it is charged the time as CPU time:
/// stalling costs it as thinking does, and its verdict does not wait on the
/// backstop.
bool pastBackstop(Backstop* backstop, RobotLink* link, long long now, const WaitLimits& limits) {
  bool idle = link->watch.cpuNs == backstop->lastCpuNs && !wantsToRun(*link);
  if (idle) {
    listThreads(link);
    idle = !wantsToRun(*link);
  }
  if (idle && link->watch.started && sleepsOnATimer(link)) {
    link->watch.cpuNs += (now - backstop->lastUs) * 1000;
    idle = false;
  }
  if (idle) backstop->idleUs += now - backstop->lastUs;
  backstop->lastUs = now;
  backstop->lastCpuNs = link->watch.cpuNs;
  return backstop->idleUs > limits.backstopMs * 1000LL;
}

}  // namespace

void sampleCpu(RobotLink* link) {
  if (link->pid <= 0) return;
  if (link->watch.processes.empty()) listThreads(link);
  std::vector<std::pair<pid_t, unsigned long long>> kept;
  for (const ProcessWatch& process : link->watch.processes) {
    // Each process's CPU clock counts all its threads, those that have
    // ended too (a process that came and went between two samples is not
    // counted).
    long long ns = processCpuNs(process.pid);
    // A pid the list still holds may name another process by now, the one
    // listed gone and reaped (pids come round again soon where there are
    // 32768 of them): its kept-open stat file, which stays the listed one's,
    // says whether the clock just read was still its own.
    char alive[2];
    if (ns < 0 || !readAgain(process.statFd, alive, sizeof alive)) continue;
    addCpuSample(&link->watch, process.pid, ns);
    for (const auto& seen : link->watch.cpuSeen) {
      if (seen.first == process.pid) kept.push_back(seen);
    }
  }
  link->watch.cpuSeen = std::move(kept);  // those gone are forgotten
}

bool waitsForInput(RobotLink* link, bool* ended) {
  if (ended != nullptr) *ended = false;
  if (link->pid <= 0 || !inputIsTaken(*link)) return false;
  if (link->watch.processes.empty()) listThreads(link);
  if (link->watch.crowded) return false;  // never proven waiting
  // A file missing for want of descriptors leaves the proof without its
  // ground: never taken for waiting until the list is made whole again.
  if (anyStarved(link->watch.processes)) {
    listThreads(link);
    if (anyStarved(link->watch.processes)) return false;
  }
  // Every count, then every state, then every count again. A thread seen
  // asleep whose counts did not move between the first and the last read
  // was off its CPU all that time; so if all are asleep and none moved,
  // there was a moment when all were asleep and none was about to run, for
  // a thread woken shows as running from the moment it is woken, until it
  // has run. (Read one thread after another, a thread could run between
  // two reads, wake one already seen asleep and fall asleep itself.)
  std::vector<Look> first;
  if (!readAllCounts(link->watch.processes, &first)) {
    relistCharged(link);
    return false;
  }
  Sleepers sleepers;
  Seen seen = lookAtStates(*link, &sleepers);
  if (seen == Seen::Asleep && sleepers.zombie) {
    // A process that has ended shows so a moment before it has told its
    // parent, whose wake-up it may still be about to make. It tells under
    // the lock that reading a list of children takes, and the state pass
    // read one after the ending was seen: look at the states once more.
    sleepers = Sleepers{};
    seen = lookAtStates(*link, &sleepers);
  }
  if (ended != nullptr) *ended = sleepers.ended;
  if (seen == Seen::Changed) {
    relistCharged(link);
    return false;
  }
  // Boxed, its pids group counts every task in the box: one that the list
  // does not hold (started since, or hidden among more than the list
  // takes) is unaccounted for, and the box is not taken for waiting.
  if (seen == Seen::Asleep && link->boxed) {
    int tasks = tasksInBox(link);
    if (tasks > listedTasks(link->watch) + link->groups.resident) {
      relistCharged(link);
      return false;
    }
  }
  if (seen != Seen::Asleep || !noneRanSince(*link, first) || !outputIsQuiet(*link)) return false;
  noteThinkTime(link);
  return true;
}

std::vector<WaitOutcome> awaitRobots(const std::vector<RobotLink*>& links, const WaitLimits& limits,
                                     const volatile sig_atomic_t* stop, bool maySpin) {
  std::vector<WaitOutcome> outcomes;
  awaitRobots(links, limits, stop, maySpin, &outcomes);
  return outcomes;
}

void awaitRobots(const std::vector<RobotLink*>& links, const WaitLimits& limits,
                 const volatile sig_atomic_t* stop, bool maySpin, std::vector<WaitOutcome>* into) {
  constexpr int kFirstBackoffUs = 10, kLongestBackoffUs = 2000, kSpinUs = 300;
  constexpr long long kSampleEveryUs = 2000;  // the CPU budgets are looked at this often
  std::vector<WaitOutcome>& outcomes = *into;
  outcomes.assign(links.size(), WaitOutcome::Waiting);
  long long start = monotonicUs(), lastSample = start;
  int backoffUs = kFirstBackoffUs;
  std::vector<pollfd> fds;
  for (RobotLink* link : links) {
    link->watch.thinkNs = -1;
    link->watch.settled = false;
    link->watch.backstop = Backstop{0, start, -1};
  }
  // What we wrote woke the robots; one on our CPU answers only once we let it.
  sched_yield();
  for (;;) {
    bool allSettled = true, someRun = false;
    for (size_t i = 0; i < links.size(); ++i) {
      if (links[i]->watch.settled) continue;
      RobotLink* link = links[i];
      long long budget = budgetNs(*link, limits);  // before a look that may end its start
      if (link->watch.crowded) {
        outcomes[i] = WaitOutcome::Crowded;
        link->watch.settled = true;
        continue;
      }
      if (anyStarved(link->watch.processes)) listThreads(link);
      if (anyStarved(link->watch.processes)) {
        size_t most = mostThreads(links);
        if (needsMoreThanItsShare(links, most)) {
          // Out of descriptors for a robot that needs more watching than
          // its share of them: it is taken out, and its files are given up
          // for the others'. (Short of them for a robot that needs no more,
          // we are, and the backstop tells.)
          outcomes[most] = WaitOutcome::Starving;
          links[most]->watch.settled = true;
          forgetProcesses(&links[most]->watch.processes);
          allSettled = false;
          continue;
        }
      }
      pumpInput(link);
      Quick quick = link->outputEnded ? Quick::Unknown : quickLook(link);
      if (quick == Quick::Runs) {
        someRun = true;
        allSettled = false;
        continue;
      }
      if (quick == Quick::Waits) {
        takeWhatItWrote(link);
        outcomes[i] = floods(*link)                  ? WaitOutcome::Flooded
                      : link->outputEnded            ? WaitOutcome::OutputClosed
                      : link->watch.thinkNs > budget ? WaitOutcome::OverBudget
                                                     : WaitOutcome::Waiting;
        links[i]->watch.settled = true;
        continue;
      }
      drainOutput(link);
      bool flooded = floods(*link), ended = false;
      bool quiet = !flooded && waitsForInput(link, &ended);
      if (flooded) {
        outcomes[i] = WaitOutcome::Flooded;
      } else if ((link->outputEnded || ended) && checkExited(link)) {
        drainRobot(link);  // its last words
        outcomes[i] = WaitOutcome::Exited;
      } else if (link->outputEnded && quiet && !ended) {
        outcomes[i] = WaitOutcome::OutputClosed;  // alive, asleep, and mute for good
      } else if (!quiet || link->outputEnded) {
        if (link->errors >= 0 && unreadBytes(link->errors) > 0) drainErrors(link);
        allSettled = false;
        continue;
      } else if (link->watch.thinkNs > budget) {
        // It answered, but used more CPU time than it had: the CPU it used
        // decides, not whether we looked before it was done.
        outcomes[i] = WaitOutcome::OverBudget;
      }
      links[i]->watch.settled = true;
    }
    if (allSettled) return;
    long long now = monotonicUs();
    if (now - lastSample >= kSampleEveryUs) {
      lastSample = now;
      for (size_t i = 0; i < links.size(); ++i) {
        if (links[i]->watch.settled) continue;
        // A robot that has not taken its input is not looked at, so its
        // processes are listed anew here, where it may have started more.
        if (!inputIsTaken(*links[i])) listThreads(links[i]);
        // An unboxed robot that ended with input left unread in its pipe
        // still looks, to the quick look, as if it were reading it.
        if (!links[i]->boxed && checkExited(links[i])) {
          drainRobot(links[i]);
          outcomes[i] = WaitOutcome::Exited;
          links[i]->watch.settled = true;
          continue;
        }
        sampleCpu(links[i]);
        if (links[i]->watch.cpuNs - links[i]->watch.cpuAtWait > budgetNs(*links[i], limits)) {
          outcomes[i] = WaitOutcome::OverBudget;
          links[i]->watch.settled = true;
        } else if (pastBackstop(&links[i]->watch.backstop, links[i], now, limits)) {
          // Unseen for want of descriptors all that while, it is not the
          // robot that failed.
          outcomes[i] = anyStarved(links[i]->watch.processes) ? WaitOutcome::Unwatched
                                                              : WaitOutcome::Backstop;
          links[i]->watch.settled = true;
        }
      }
    }
    if (stop != nullptr && *stop) {
      for (size_t i = 0; i < links.size(); ++i) {
        if (!links[i]->watch.settled) outcomes[i] = WaitOutcome::Interrupted;
      }
      return;
    }
    fds.clear();
    allSettled = true;
    for (size_t i = 0; i < links.size(); ++i) {
      if (links[i]->watch.settled) continue;
      allSettled = false;
      if (!links[i]->outputEnded) fds.push_back({links[i]->output, POLLIN, 0});
      if (links[i]->errors >= 0) fds.push_back({links[i]->errors, POLLIN, 0});
      if (!links[i]->toSend.empty()) fds.push_back({links[i]->input, POLLOUT, 0});
    }
    if (allSettled) return;  // the last ones over their budgets
    // A robot usually answers within microseconds. While there is a core
    // for each robot, the first moments are spent looking again at once:
    // a sleep on a timer costs more than the whole answer.
    bool spinning = (maySpin || someRun) && now - start < kSpinUs;
    if (spinning) {
      sched_yield();
      continue;
    }
    timespec wait{0, backoffUs * 1000L};
    int ready = ppoll(fds.data(), fds.size(), &wait, nullptr);
    backoffUs = ready > 0 ? kFirstBackoffUs : std::min(2 * backoffUs, kLongestBackoffUs);
    for (const pollfd& fd : fds) {
      if (fd.revents == 0) continue;
      for (size_t i = 0; i < links.size(); ++i) {
        if (links[i]->errors == fd.fd) drainErrors(links[i]);
      }
    }
  }
}

ExitOutcome awaitExit(RobotLink* link, const WaitLimits& limits,
                      const volatile sig_atomic_t* stop) {
  closeInput(link);
  sampleCpu(link);
  long long cpuStart = link->watch.cpuNs, start = monotonicUs(), lastLook = start;
  Backstop backstop{0, start, -1};
  ExitOutcome outcome = ExitOutcome::Exited;
  // The robot's end is waited for as it comes, through a descriptor of the
  // process, which is readable once it has ended; where the kernel has
  // none, by looking every 2 ms.
  int ending = static_cast<int>(syscall(SYS_pidfd_open, link->pid, 0));
  int waitMs = 1;
  while (!checkExited(link)) {
    drainRobot(link);
    if (stop != nullptr && *stop) {
      outcome = ExitOutcome::Interrupted;
      break;
    }
    long long now = monotonicUs();
    if (now - lastLook >= 1000) {
      lastLook = now;
      // Asleep with nothing to wake it, not even a timer: it will never end.
      // (One whose own process has ended is on its way out.)
      bool ended = false;
      if (waitsForInput(link, &ended) && !ended) {
        outcome = ExitOutcome::Stuck;
        break;
      }
      sampleCpu(link);
      if (link->watch.cpuNs - cpuStart > limits.cpuMs * 1000000LL) {
        outcome = ExitOutcome::OverBudget;
        break;
      }
      if (pastBackstop(&backstop, link, now, limits)) {
        outcome =
            anyStarved(link->watch.processes) ? ExitOutcome::Unwatched : ExitOutcome::Backstop;
        break;
      }
    }
    pollfd fds[4];
    nfds_t count = 0;
    if (!link->outputEnded) fds[count++] = {link->output, POLLIN, 0};
    if (link->errors >= 0) fds[count++] = {link->errors, POLLIN, 0};
    if (ending >= 0) fds[count++] = {ending, POLLIN, 0};
    // A seat's box tells of the robot's end before its init has ended.
    if (link->groups.kept && !link->endTold) fds[count++] = {link->reports, POLLIN, 0};
    poll(fds, count, ending >= 0 ? waitMs : std::min(waitMs, 2));
    waitMs = std::min(2 * waitMs, 8);
  }
  if (ending >= 0) ::close(ending);
  drainRobot(link);
  if (outcome == ExitOutcome::Exited && !link->reaped) outcome = ExitOutcome::Backstop;
  killRobot(link);  // what it started goes with it
  return outcome;
}

}  // namespace sparring
