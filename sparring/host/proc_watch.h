#pragma once
// The /proc watch of a robot: the list of its processes (itself and every
// process below it) and of their threads, with the /proc files the
// lockstep reads of each kept open, and those reads: scheduling counts,
// states, where a thread sleeps, the call it sleeps in. Only files that
// need no privilege beyond the robot's own are opened; those that need
// leave to trace it are dropped when it forbids that.

#include <string.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sparring/host/blocked_call.h"

namespace sparring {

/// A thread of the robot, or of a process it started, as its /proc files
/// show it, for the lockstep wait.
struct ThreadWatch {
  pid_t tid = 0;
  int statFd = -1;      ///< /proc/PID/task/TID/stat, if it is not alone in its process
  int countFd = -1;     ///< .../schedstat, or .../status where there is none
  int childrenFd = -1;  ///< .../children: the processes it started, if the kernel tells
  int syscallFd = -1;   ///< .../syscall: the call it sleeps in; -1 if we may not read it
  /// .../wchan: where it sleeps, "0" if it is not off its CPU's queue; open
  /// if its call is not readable or it is alone in its process
  int wchanFd = -1;
  int inputFd = -1;  ///< a descriptor it was seen to read and found to be its input pipe
  bool countFromStatus = false;
  std::string children;  ///< as they were when the list was made
};

/// A process of the robot: the robot itself, or one it started.
struct ProcessWatch {
  pid_t pid = 0;
  int statFd = -1;    ///< /proc/PID/stat, for its state and number of threads
  int memoryFd = -1;  ///< /proc/PID/mem, for the timeouts its threads sleep with, once needed
  bool memoryTried = false;
  int taskFd =
      -1;  ///< /proc/PID/task of a process of one thread: its link count tells if it still is
  /// A file of it could not be opened for want of descriptors: what it does
  /// cannot be told, and the lockstep gives up on the battle.
  bool starved = false;
  std::vector<ThreadWatch> threads;
};

/// One thread's scheduling counts as one look saw them, kept as the text the
/// kernel wrote them in.
struct Look {
  pid_t tid = 0;
  char counts[96] = {};
  bool operator==(const Look& other) const {
    return tid == other.tid && strcmp(counts, other.counts) == 0;
  }
};

/// The wall clock's backstop, which counts only the time in which the
/// robot neither ran nor was ready to run: one that a loaded machine gives
/// little CPU, or none for a while, is not stuck.
struct Backstop {
  long long idleUs = 0;
  long long lastUs = 0;
  long long lastCpuNs = -1;
};

/// All the lockstep keeps of one robot between its looks: the list of its
/// processes; each one's CPU time (ns) when it was last sampled; all the
/// CPU time they were seen to use, and how much of it by the time the robot
/// was last seen waiting; the CPU time used between the last two times it
/// was seen waiting, its think time; and the processes seen below it.
struct RobotWatch {
  std::vector<ProcessWatch> processes;
  std::vector<std::pair<pid_t, unsigned long long>> cpuSeen;
  long long cpuNs = 0;
  long long cpuAtWait = 0;
  long long thinkNs = -1;  ///< -1 until it is seen waiting in the current wait
  long long watchingNs = 0;  ///< of cpuNs, what listing it anew cost us, charged to it
  bool started = false;    ///< it has been seen waiting for input once: its start is over
  /// The latest few hundred, so that one orphaned since still ends with it.
  std::vector<pid_t> family;
  int boxTasksFd = -1;   ///< boxed: its pids group's count of tasks, kept open once read
  bool crowded = false;  ///< its last list could not hold all its processes and threads
  bool settled = false;  ///< in the wait under way: its outcome is known
  Backstop backstop;     ///< in the wait under way
};

/// The most processes, and threads in all, that the watch of one robot
/// takes: a robot with more is never proven waiting, and is taken out.
constexpr size_t kMostWatchedProcesses = 64;
constexpr size_t kMostWatchedThreads = 1024;

/// Makes anew the list of the processes of the robot `robot` and of their
/// threads; `family` keeps the latest few hundred pids ever seen below it,
/// so that one orphaned since still ends with it. False if the robot has
/// more than the watch takes: the list then holds only some of them.
bool watchProcesses(pid_t robot, std::vector<ProcessWatch>* processes, std::vector<pid_t>* family);

/// Whether a file of any of the processes could not be opened for want of
/// descriptors.
bool anyStarved(const std::vector<ProcessWatch>& processes);

/// Closes all that the list had open, and empties it.
void forgetProcesses(std::vector<ProcessWatch>* processes);

/// The CPU time in ns that process `pid` has used, all its threads, those
/// that have ended too; -1 if it cannot be read.
long long processCpuNs(pid_t pid);

/// Opens the /proc file `pattern` names for `pid` (and `tid`); -1 if it cannot.
int openProc(const char* pattern, pid_t pid, pid_t tid = 0);

/// The text of a small /proc file, read again from its start; false if the
/// thread or process it belongs to has gone.
bool readAgain(int fd, char* text, size_t size);

/// The field after the command's ')' in a stat line, counted from 3 (the
/// state); nullptr if there is no such field.
const char* statField(const char* stat, int field);

/// The scheduling counts of `thread` into `look`; false if it has gone.
bool readCounts(const ThreadWatch& thread, Look* look);

/// Every thread's scheduling counts, in the order of the list; false if a
/// thread has gone.
bool readAllCounts(const std::vector<ProcessWatch>& processes, std::vector<Look>* looks);

/// Whether `thread` of process `pid`, seen sleeping, has been taken off its
/// CPU's queue, where we may know it from where it sleeps.
bool offItsQueue(pid_t pid, ThreadWatch* thread);

/// `size` bytes of the memory of `process` at `address` into `into`, its
/// /proc/PID/mem opened the first time; false if they cannot be read.
bool readMemory(ProcessWatch* process, uint64_t address, void* into, size_t size);

/// The call `thread` sleeps in. False if it is not proven asleep in one;
/// `known` false if its call may not be read.
/// Of its arguments only the first `args` are read.
bool readBlockedCall(ThreadWatch* thread, BlockedCall* call, bool* known, int args = 6);

}  // namespace sparring
