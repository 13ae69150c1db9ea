// The /proc watch of a robot: its processes and threads, the files we keep
// open of each, and the reads the lockstep makes of them.
#include "sparring/host/proc_watch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sparring/process/containment.h"

namespace sparring {

int openProc(const char* pattern, pid_t pid, pid_t tid) {
  char path[96];
  snprintf(path, sizeof path, pattern, pid, tid);
  return open(path, O_RDONLY | O_CLOEXEC);
}

/// The text of a small /proc file, read again from its start; false if the
/// thread or process it belongs to has gone.
bool readAgain(int fd, char* text, size_t size) {
  if (fd < 0) return false;
  ssize_t got = pread(fd, text, size - 1, 0);
  if (got < 0) return false;
  text[got] = '\0';
  return true;
}

namespace {

/// The context-switch lines of a status text, one after the other.
void switchesOf(const char* status, char* into, size_t size) {
  size_t used = 0;
  for (const char* name : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
    const char* at = strstr(status, name);
    if (at == nullptr) continue;
    const char* end = strchr(at, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
    length = std::min(length, size - 1 - used);
    memcpy(into + used, at, length);
    used += length;
  }
  into[used] = '\0';
}

/// Whether an open that failed failed for want of descriptors.
bool outOfDescriptors() { return errno == EMFILE || errno == ENFILE; }

/// Opens a /proc file of the watch, as openProc does; `starved` is told if
/// it could not be opened for want of descriptors.
int openWatched(const char* pattern, pid_t pid, pid_t tid, bool* starved) {
  int fd = openProc(pattern, pid, tid);
  if (fd < 0 && outOfDescriptors()) *starved = true;
  return fd;
}

/// Opens what is looked at of a thread; `alone` when it is its process's
/// only one. `starved` is told if a file could not be opened for want of
/// descriptors.
void openThread(pid_t pid, pid_t tid, bool alone, ThreadWatch* thread, bool* starved) {
  auto open = [&](const char* pattern) { return openWatched(pattern, pid, tid, starved); };
  thread->tid = tid;
  // A process of one thread: the state in its own stat is that thread's.
  if (!alone) thread->statFd = open("/proc/%d/task/%d/stat");
  thread->countFd = open("/proc/%d/task/%d/schedstat");
  if (thread->countFd < 0) {  // a kernel without scheduler statistics
    thread->countFd = open("/proc/%d/task/%d/status");
    thread->countFromStatus = true;
  }
  thread->childrenFd = open("/proc/%d/task/%d/children");
  char text[1024];
  thread->syscallFd = open("/proc/%d/task/%d/syscall");
  if (thread->syscallFd >= 0 && pread(thread->syscallFd, text, sizeof text, 0) < 0) {
    close(thread->syscallFd);  // we may not trace it
    thread->syscallFd = -1;
  }
  // Where it sleeps is asked of a thread whose call we may not read, and of
  // one alone in its process, which may forbid its reading later.
  if (thread->syscallFd < 0 || alone) thread->wchanFd = open("/proc/%d/task/%d/wchan");
  if (readAgain(thread->childrenFd, text, sizeof text)) thread->children = text;
}

void rememberKin(pid_t robot, std::vector<pid_t>* kin, pid_t pid) {
  constexpr size_t kMostKin = 256;
  std::vector<pid_t>& family = *kin;
  if (pid == robot || std::find(family.begin(), family.end(), pid) != family.end()) return;
  if (family.size() >= kMostKin) family.erase(family.begin());
  family.push_back(pid);
}

}  // namespace

bool watchProcesses(pid_t robot, std::vector<ProcessWatch>* processes, std::vector<pid_t>* family) {
  forgetProcesses(processes);
  size_t threads = 0;
  // Each process found with the one whose children list named it: our own
  // child, the robot, has none.
  std::vector<std::pair<pid_t, pid_t>> pending = {{robot, 0}};
  while (!pending.empty()) {
    if (processes->size() == kMostWatchedProcesses) return false;
    ProcessWatch process;
    auto [pid, parent] = pending.front();
    process.pid = pid;
    pending.erase(pending.begin());
    process.statFd = openWatched("/proc/%d/stat", process.pid, 0, &process.starved);
    // Between the children list and the open, the child may have ended and
    // its pid come round to another process, anyone's: one whose parent is
    // not the one that named it is not the robot's.
    char stat[512];
    const char* ppid =
        parent == 0 || !readAgain(process.statFd, stat, sizeof stat) ? nullptr : statField(stat, 4);
    if (parent != 0 && (ppid == nullptr || atoi(ppid) != parent)) {
      if (process.statFd >= 0) close(process.statFd);
      continue;
    }
    rememberKin(robot, family, process.pid);
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", process.pid);
    DIR* dir = opendir(path);
    if (dir == nullptr && outOfDescriptors()) {
      // Out of descriptors, it cannot be watched, and is never taken for
      // waiting: a thread whose counts cannot be read is one that moved.
      process.starved = true;
      process.threads.assign(1, ThreadWatch{});
      process.threads[0].tid = process.pid;
      processes->push_back(std::move(process));
      continue;
    }
    if (dir == nullptr) {
      if (process.statFd >= 0) close(process.statFd);
      continue;
    }
    std::vector<pid_t> tids;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') tids.push_back(static_cast<pid_t>(atoi(entry->d_name)));
    }
    closedir(dir);
    std::sort(tids.begin(), tids.end());
    threads += tids.size();
    if (threads > kMostWatchedThreads) {
      if (process.statFd >= 0) close(process.statFd);
      return false;
    }
    if (tids.size() == 1) {
      process.taskFd = openWatched("/proc/%d/task", process.pid, 0, &process.starved);
    }
    process.threads.assign(tids.size(), ThreadWatch{});
    for (size_t i = 0; i < tids.size(); ++i) {
      openThread(process.pid, tids[i], tids.size() == 1, &process.threads[i], &process.starved);
      for (pid_t child : pidsIn(process.threads[i].children))
        pending.push_back({child, process.pid});
    }
    processes->push_back(std::move(process));
  }
  return true;
}

long long processCpuNs(pid_t pid) {
  // The clock as clock_getcpuclockid makes it, without the system call with
  // which it checks that the process is there.
  clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(pid) << 3) | 2u);
  timespec used;
  if (clock_gettime(clock, &used) != 0) return -1;
  return used.tv_sec * 1000000000LL + used.tv_nsec;
}

/// The field after the command's ')' in a stat line, counted from 3 (the
/// state); nullptr if there is no such field.
const char* statField(const char* stat, int field) {
  const char* p = strrchr(stat, ')');
  if (p == nullptr) return nullptr;
  ++p;
  for (int at = 3; at < field; ++at) {
    p = strchr(p + 1, ' ');
    if (p == nullptr) return nullptr;
  }
  return p + 1;
}

bool anyStarved(const std::vector<ProcessWatch>& processes) {
  for (const ProcessWatch& process : processes) {
    if (process.starved) return true;
  }
  return false;
}

void forgetProcesses(std::vector<ProcessWatch>* processes) {
  auto closeFd = [](int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  };
  for (ProcessWatch& process : *processes) {
    for (ThreadWatch& thread : process.threads) {
      closeFd(&thread.statFd);
      closeFd(&thread.countFd);
      closeFd(&thread.childrenFd);
      closeFd(&thread.wchanFd);
      closeFd(&thread.syscallFd);
    }
    closeFd(&process.statFd);
    closeFd(&process.memoryFd);
    closeFd(&process.taskFd);
  }
  processes->clear();
}

/// The scheduling counts of `thread` into `look`; false if it has gone.
bool readCounts(const ThreadWatch& thread, Look* look) {
  char text[2048];
  if (!readAgain(thread.countFd, text, sizeof text) || text[0] == '\0') return false;
  if (thread.countFromStatus) {
    switchesOf(text, look->counts, sizeof look->counts);
  } else {
    size_t length = std::min(strlen(text), sizeof look->counts - 1);
    memcpy(look->counts, text, length);
    look->counts[length] = '\0';
  }
  return true;
}

/// Every thread's scheduling counts, in the order of the list; false if a
/// thread has gone.
bool readAllCounts(const std::vector<ProcessWatch>& processes, std::vector<Look>* looks) {
  looks->clear();
  for (const ProcessWatch& process : processes) {
    for (const ThreadWatch& thread : process.threads) {
      Look look;
      look.tid = thread.tid;
      if (!readCounts(thread, &look)) return false;
      looks->push_back(look);
    }
  }
  return !looks->empty();
}

/// Whether `thread` of process `pid`, seen sleeping, has been taken off
/// its CPU's queue. One that has just gone to sleep may stay on it a while
/// (the scheduler takes it off when it next chooses on that CPU): on ours,
/// a yield lets it choose. Where it sleeps is told only to those who may
/// trace it ("0" for anyone else; its environment opens on the same terms),
/// and a process may forbid it after it started (vormak does, to keep
/// debuggers out); told nothing, we take its state at its word from then on.
bool offItsQueue(pid_t pid, ThreadWatch* thread) {
  char where[256];
  for (int look = 0; look < 2; ++look) {
    if (!readAgain(thread->wchanFd, where, sizeof where)) return false;
    if (strcmp(where, "0") != 0) return true;
    if (look == 0) sched_yield();
  }
  int environment = openProc("/proc/%d/task/%d/environ", pid, thread->tid);
  if (environment >= 0) {
    close(environment);
    return false;  // we may know, and it is on the queue
  }
  close(thread->wchanFd);
  thread->wchanFd = -1;
  return true;
}

bool readMemory(ProcessWatch* process, uint64_t address, void* into, size_t size) {
  if (process->memoryFd < 0 && !process->memoryTried) {
    process->memoryTried = true;
    process->memoryFd = openProc("/proc/%d/mem", process->pid);
  }
  if (process->memoryFd < 0) return false;
  ssize_t got = pread(process->memoryFd, into, size, static_cast<off_t>(address));
  return got == static_cast<ssize_t>(size);
}

/// The call `thread` sleeps in, from its syscall file. False if it is not
/// proven asleep in one: running, or on its way to sleep. A thread whose
/// call we may not read has its syscallFd closed, and is judged as before
/// (`known` false).
bool readBlockedCall(ThreadWatch* thread, BlockedCall* call, bool* known, int args) {
  char text[256];
  *known = false;
  if (thread->syscallFd < 0) return true;
  ssize_t got = pread(thread->syscallFd, text, sizeof text - 1, 0);
  if (got <= 0) {
    close(thread->syscallFd);
    thread->syscallFd = -1;
    return true;
  }
  text[got] = '\0';
  if (!parseBlockedCall(text, call, args)) return true;
  *known = true;
  return call->state != BlockedCall::State::Running;
}

}  // namespace sparring
