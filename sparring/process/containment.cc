// Ending whatever a robot started: the reaper, the tree, the strays, the
// guard.
#include "sparring/process/containment.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sparring/common/files.h"
#include "sparring/common/interrupted.h"
#include "sparring/common/wait_status.h"

namespace sparring {

pid_t reap(pid_t pid, int* status) {
  return retryInterrupted([&] { return waitpid(pid, status, 0); });
}

namespace {

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

}  // namespace

bool followParent(pid_t parent, int signal) {
  prctl(PR_SET_PDEATHSIG, signal);
  return getppid() == parent;
}

void becomeReaper() { prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0, 0, 0); }

std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", pid);
  DIR* dir = opendir(path);
  if (dir == nullptr) return children;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string file = std::string(path) + "/" + entry->d_name + "/children";
    for (pid_t child : pidsIn(readWhole(file))) {
      if (!contains(children, child)) children.push_back(child);
    }
  }
  closedir(dir);
  return children;
}

std::vector<pid_t> pidsIn(const std::string& text) {
  std::vector<pid_t> pids;
  for (const char* at = text.c_str(); *at != '\0';) {
    char* end = nullptr;
    long pid = strtol(at, &end, 10);
    if (end == at) break;
    pids.push_back(static_cast<pid_t>(pid));
    at = end;
  }
  return pids;
}

void endTree(pid_t root) {
  // A process with a stop pending can start no other (its fork is undone
  // and tried again once it goes on), so once stopped, its list of
  // children is complete; stopped, it stays alive and they stay its own.
  std::vector<pid_t> tree = {root};
  for (size_t i = 0; i < tree.size() && tree.size() < 100000; ++i) {
    if (kill(tree[i], SIGSTOP) != 0) continue;
    for (pid_t child : childrenOf(tree[i])) {
      if (!contains(tree, child)) tree.push_back(child);
    }
  }
  for (pid_t pid : tree) kill(pid, SIGKILL);
}

void endStrays(const std::vector<pid_t>& keep, const std::function<bool(pid_t)>& keeps) {
  for (int round = 0; round < 1000; ++round) {
    std::vector<pid_t> strays;
    for (pid_t child : childrenOf(getpid())) {
      if (!contains(keep, child) && !(keeps && keeps(child))) strays.push_back(child);
    }
    if (strays.empty()) return;
    for (pid_t stray : strays) endTree(stray);
    // What was below them is ours now, to be found in the next round.
    for (pid_t stray : strays) {
      reap(stray, nullptr);
    }
  }
}

int runGuarded(const std::function<int()>& play) {
  becomeReaper();
  // Whatever is left below the player when it is done has come to it from
  // its robots: it ends with the player.
  auto playAndEnd = [&play] {
    int code = play();
    endStrays({});
    return code;
  };

  sigset_t handled, before;
  sigemptyset(&handled);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP}) sigaddset(&handled, signal);
  sigprocmask(SIG_BLOCK, &handled, &before);
  pid_t guard = getpid();
  pid_t player = fork();
  if (player < 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return playAndEnd();  // no guard to be had: play unguarded
  }
  if (player == 0) {
    bool guarded = followParent(guard, SIGTERM);
    becomeReaper();  // the guard's was not handed down
    // Out of the caller's process group, so that a SIGKILL of all of it
    // (as `timeout -s KILL` and `kill -KILL -- -PGID` send) ends only the
    // guard, and the player is told and ends its robots. It may still
    // write to the terminal where it is not the foreground group.
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!guarded) raise(SIGTERM);
    return playAndEnd();
  }
  int status = 0;
  bool ended = false;
  setpgid(player, player);  // also here, so that it holds before either side goes on
  while (!ended) {
    siginfo_t info;
    int signal = sigwaitinfo(&handled, &info);
    if (signal < 0) continue;
    if (signal == SIGTSTP) {  // suspended, the player is too, and goes on with us
      kill(-player, SIGSTOP);
      raise(SIGSTOP);
      kill(-player, SIGCONT);
      continue;
    }
    if (signal != SIGCHLD) {
      kill(player, signal);
      continue;
    }
    int each;
    pid_t pid;
    while ((pid = waitpid(-1, &each, WNOHANG)) > 0) {
      if (pid == player) {
        status = each;
        ended = true;
      }
    }
  }
  endStrays({});
  return shellStatus(status);
}

}  // namespace sparring
