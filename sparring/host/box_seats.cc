// Box seats: made, their spares made and taken, and ended.
#include "sparring/host/box_seats.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sparring/common/files.h"
#include "sparring/host/containment.h"
#include "sparring/host/descriptors.h"
#include "sparring/host/fd_passing.h"

namespace sparring {

namespace {

/// What a seat boxes, all of it but the environment: its plan's folders,
/// links, folder and program, its words and its bounds.
std::string keyOf(const BoxPlan& plan, const std::vector<std::string>& argv,
                  const BoxBounds& bounds) {
  std::string key;
  auto add = [&key](const std::string& word) {
    key += word;
    key += '\0';
  };
  auto part = [&key] { key += '\1'; };
  for (const std::string& folder : plan.binds) add(folder);
  part();
  for (const auto& [path, target] : plan.links) {
    add(path);
    add(target);
  }
  part();
  add(plan.workDir);
  add(plan.program);
  part();
  for (const std::string& word : argv) add(word);
  part();
  for (long long bound : {bounds.memoryMb, bounds.tasks, bounds.files, bounds.tmpMb}) {
    add(std::to_string(bound));
  }
  return key;
}

void closeAll(const int* fds, int count) {
  for (int i = 0; i < count; ++i) close(fds[i]);
}

/// A box made ahead of its battle, waiting for its streams on `ctl`; its
/// reports come on `reports`. Where it could not be made, `pid` is -1 and
/// `error` the errno.
struct Spare {
  pid_t pid = -1;
  int ctl = -1;
  int reports = -1;
  int error = 0;
};

/// In the resident: clones a spare's init, writes its maps and lets it go
/// make its box.
Spare makeSpare(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
                const BoxGroups& groups) {
  Spare spare;
  int reports[2], ctl[2], go[2];
  if (pipe2(reports, O_CLOEXEC) != 0) {
    spare.error = errno;
    return spare;
  }
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ctl) != 0) {
    spare.error = errno;
    closeAll(reports, 2);
    return spare;
  }
  if (pipe2(go, O_CLOEXEC) != 0) {
    spare.error = errno;
    closeAll(reports, 2);
    closeAll(ctl, 2);
    return spare;
  }
  BoxStreams streams = {-1, -1, -1, reports[1], go[0], ctl[1]};
  pid_t pid = cloneInit(plan, argv, bounds, groups, streams, CLONE_PARENT);
  int code = errno;
  close(reports[1]);
  close(go[0]);
  close(ctl[1]);
  if (pid < 0) {
    close(reports[0]);
    close(ctl[0]);
    close(go[1]);
    spare.error = code;
    return spare;
  }
  // Should it fail here, it is killed, and its reports end with none: its
  // box "ended as it was made".
  std::string ignored;
  letBoxGo(pid, go[1], &ignored);
  spare.pid = pid;
  spare.ctl = ctl[0];
  spare.reports = reports[0];
  return spare;
}

/// The resident of a seat: joins its groups and says whether it could,
/// then keeps a spare ready, hands it to each battle the worker sends and
/// makes the next once that box has ended, until the worker is gone.
[[noreturn]] void runResident(int channel, pid_t worker, const std::vector<int>& cpus,
                              const BoxPlan& plan, const std::vector<std::string>& argv,
                              const BoxBounds& bounds, BoxGroups groups) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != worker) _exit(0);
  // It ends with its worker, never by a key pressed at the terminal.
  for (int each : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(each, SIG_IGN);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd : {0, 1, 2}) dup2(null, fd);
  close(null);
  if (!cpus.empty()) {  // not the battle's CPU, where it would take from the battle
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int cpu : cpus) CPU_SET(cpu, &mask);
    sched_setaffinity(0, sizeof mask, &mask);
  }
  // A box that runs out of memory has one of its own processes ended, never this.
  writeInto("/proc/self/oom_score_adj", "-1000");
  std::string memory = groups.memory, tasks = groups.tasks;
  joinGroups(&groups, getpid());
  char joined = groups.memory == memory && groups.tasks == tasks;
  if (send(channel, &joined, 1, MSG_NOSIGNAL) != 1 || !joined) _exit(0);
  Spare spare = makeSpare(plan, argv, bounds, groups);
  int playing = -1;  ///< a pidfd of the box last handed out, until it ends
  for (;;) {
    pollfd ready[2] = {{channel, POLLIN, 0}, {playing, POLLIN, 0}};
    if (poll(ready, playing >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      _exit(0);
    }
    if (playing >= 0 && ready[1].revents != 0) {  // its box has ended: the next is made now
      close(playing);
      playing = -1;
      if (spare.pid < 0) spare = makeSpare(plan, argv, bounds, groups);
    }
    if (ready[0].revents == 0) continue;
    std::string order;
    int streams[kMostPassedFds];
    int count = 0;
    bool whole = receiveWithFds(channel, &order, streams, &count);
    if (!whole && count == 0) _exit(0);  // the worker is gone
    int answer = -EINVAL;
    int reports = -1;
    if (whole && count == 3) {
      // A spare that has ended (its box could not be made, or it was
      // killed) gives way to a new one; a new one that has ended is handed
      // out all the same, and its reports tell why.
      bool handed = false;
      for (int attempt = 0; attempt < 2 && !handed; ++attempt) {
        if (spare.pid < 0) spare = makeSpare(plan, argv, bounds, groups);
        if (spare.pid < 0) break;
        handed = sendWithFds(spare.ctl, order, streams, 3) || attempt == 1;
        if (!handed) {
          close(spare.ctl);
          close(spare.reports);
          spare = Spare();
        }
      }
      answer = spare.pid < 0 ? -spare.error : spare.pid;
      if (spare.pid > 0) {
        close(spare.ctl);
        reports = spare.reports;
        playing = static_cast<int>(syscall(SYS_pidfd_open, spare.pid, 0));
        spare = Spare();
      }
    }
    closeAll(streams, count);
    std::string told(reinterpret_cast<const char*>(&answer), sizeof answer);
    bool sent = sendWithFds(channel, told, &reports, reports >= 0 ? 1 : 0);
    if (reports >= 0) close(reports);
    if (!sent) _exit(0);
  }
}

/// Makes a seat for the box of `plan`, `argv` and `bounds`; false if none
/// can be made here.
bool makeSeat(const BoxSeats& seats, const BoxPlan& plan, const std::vector<std::string>& argv,
              const BoxBounds& bounds, BoxSeat* seat) {
  BoxGroups groups = makeGroups(bounds, 1);
  groups.kept = true;
  int channel[2];
  // Without a pids group a free seat cannot be told from a taken one.
  if (groups.tasks.empty() || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    groups.kept = false;
    removeGroups(&groups);
    return false;
  }
  pid_t worker = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    keepOnlyDescriptors({channel[1]});
    runResident(channel[1], worker, seats.cpus, plan, argv, bounds, groups);
  }
  close(channel[1]);
  char joined = 0;
  if (pid > 0) {
    while (read(channel[0], &joined, 1) < 0 && errno == EINTR) {
    }
  }
  if (joined != 1) {
    close(channel[0]);
    if (pid > 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    groups.kept = false;
    removeGroups(&groups);
    return false;
  }
  *seat = BoxSeat{keyOf(plan, argv, bounds), pid, channel[0], groups};
  return true;
}

/// Whether `pid` is in the pids group of `seat`.
bool inSeat(const BoxSeat& seat, const std::string& groupsOfPid) {
  const std::string& folder = seat.groups.tasks;
  std::string name = folder.substr(folder.rfind('/')) + "\n";  // ours are named uniquely
  return groupsOfPid.find(name) != std::string::npos;
}

std::string groupsOf(pid_t pid) { return readWhole("/proc/" + std::to_string(pid) + "/cgroup"); }

/// Ends a seat: its resident, its spare, and its groups.
void endSeat(BoxSeat* seat) {
  close(seat->channel);
  kill(seat->resident, SIGKILL);  // it holds nothing of a box's
  for (pid_t child : childrenOf(getpid())) {
    if (child != seat->resident && inSeat(*seat, groupsOf(child))) kill(child, SIGKILL);
  }
  for (pid_t child : childrenOf(getpid())) {
    if (child == seat->resident || inSeat(*seat, groupsOf(child))) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  while (waitpid(seat->resident, nullptr, 0) < 0 && errno == EINTR) {
  }
  seat->groups.kept = false;
  removeGroups(&seat->groups);
}

/// Hands the seat's spare the robot's streams; the init's pid with its
/// reports pipe, or -errno from the resident, or 0 if the resident is gone.
pid_t askResident(BoxSeat* seat, const std::vector<std::string>& environment, const int* streams,
                  int* reports) {
  cpu_set_t cpus;  // the robot runs where the battle does
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  if (!sendWithFds(seat->channel, boxOrder(cpus, environment), streams, 3)) return 0;
  std::string told;
  int fds[kMostPassedFds];
  int count = 0;
  int answer = 0;
  if (receiveWithFds(seat->channel, &told, fds, &count) && told.size() == sizeof answer) {
    memcpy(&answer, told.data(), sizeof answer);
  }
  if (answer > 0 && count == 1) {
    *reports = fds[0];
    return answer;
  }
  closeAll(fds, count);
  if (answer > 0) {  // an init we cannot hear from
    kill(answer, SIGKILL);
    return 0;
  }
  return answer;
}

/// The seat of `seats` that a box of `key` takes: a free one that was not
/// taken in the battle before, whose spare has had a battle's time to be
/// made; else a new one; else any free one. seats' number if none.
size_t chooseSeat(BoxSeats* seats, const std::string& key, const BoxPlan& plan,
                  const std::vector<std::string>& argv, const BoxBounds& bounds) {
  std::vector<BoxSeat>& all = seats->seats;
  size_t best = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].key == key && !all[i].taken &&
        (best == all.size() || all[i].battle < all[best].battle)) {
      best = i;
    }
  }
  bool rested = best < all.size() && all[best].battle + 1 < seats->battle;
  if (rested || seats->unavailable || all.size() >= kMostSeats) return best;
  BoxSeat made;
  if (!makeSeat(*seats, plan, argv, bounds, &made)) {
    seats->unavailable = true;  // the groups it needs are not to be had here
    return best;
  }
  all.push_back(std::move(made));
  return all.size() - 1;
}

}  // namespace

pid_t startBoxInSeat(BoxSeats* seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                     const BoxBounds& bounds, int in, int out, int err, int* reports,
                     BoxGroups* groups, std::string* error) {
  size_t chosen = chooseSeat(seats, keyOf(plan, argv, bounds), plan, argv, bounds);
  if (chosen == seats->seats.size()) return 0;
  BoxSeat& seat = seats->seats[chosen];
  int streams[3] = {in, out, err};
  pid_t pid = askResident(&seat, plan.environment, streams, reports);
  if (pid == 0) {
    endSeat(&seat);
    seats->seats.erase(seats->seats.begin() + static_cast<long>(chosen));
    return 0;
  }
  if (pid < 0) {
    *error = cannotClone(-pid);
    return -1;
  }
  seat.taken = true;
  seat.battle = seats->battle;
  *groups = seat.groups;
  countBefore(groups);
  return pid;
}

void freeSeats(BoxSeats* seats) {
  for (BoxSeat& seat : seats->seats) seat.taken = false;
  ++seats->battle;
}

bool isSeated(const BoxSeats& seats, pid_t pid) {
  if (seats.seats.empty()) return false;
  std::string groups = groupsOf(pid);
  for (const BoxSeat& seat : seats.seats) {
    if (seat.resident == pid || inSeat(seat, groups)) return true;
  }
  return false;
}

void endSeats(BoxSeats* seats) {
  for (BoxSeat& seat : seats->seats) endSeat(&seat);
  seats->seats.clear();
  // A spare that ended by itself before has left its group.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace sparring
