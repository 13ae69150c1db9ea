// Box seats: made, used for each box, and ended.
#include "sparring/host/box_seats.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sparring/common/files.h"
#include "sparring/host/descriptors.h"

namespace sparring {

namespace {

constexpr int kStreams = 5;  ///< the descriptors of `BoxStreams`, in its order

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

/// Reads one message of the worker's: a byte, then the box's environment,
/// each NAME=VALUE ending in a NUL, with the box's descriptors. False once
/// the worker is gone; `fds` then holds none.
bool receiveBox(int channel, std::vector<std::string>* environment, int* fds, int* count) {
  *count = 0;
  ssize_t size;
  do {
    size = recv(channel, nullptr, 0, MSG_PEEK | MSG_TRUNC);
  } while (size < 0 && errno == EINTR);
  if (size <= 0) return false;
  std::string text(static_cast<size_t>(size), '\0');
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kStreams)];
  iovec io = {text.data(), text.size()};
  msghdr message = {};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  for (cmsghdr* each = CMSG_FIRSTHDR(&message); each != nullptr;
       each = CMSG_NXTHDR(&message, each)) {
    if (each->cmsg_level != SOL_SOCKET || each->cmsg_type != SCM_RIGHTS) continue;
    int n = static_cast<int>((each->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    if (n > kStreams - *count) n = kStreams - *count;
    memcpy(fds + *count, CMSG_DATA(each), sizeof(int) * static_cast<size_t>(n));
    *count += n;
  }
  environment->clear();
  for (size_t at = 1; at < static_cast<size_t>(got);) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) break;
    environment->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return got == size && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

/// The resident of a seat: joins its groups, says whether it could, then
/// clones an init for each box the worker sends, until the worker is gone.
[[noreturn]] void runResident(int channel, pid_t worker, BoxPlan plan,
                              const std::vector<std::string>& argv, const BoxBounds& bounds,
                              BoxGroups groups) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != worker) _exit(0);
  // It ends with its worker, never by a key pressed at the terminal.
  for (int each : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(each, SIG_IGN);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd : {0, 1, 2}) dup2(null, fd);
  close(null);
  // A box that runs out of memory has one of its own processes ended, never this.
  writeInto("/proc/self/oom_score_adj", "-1000");
  std::string memory = groups.memory, tasks = groups.tasks;
  joinGroups(&groups, getpid());
  char joined = groups.memory == memory && groups.tasks == tasks;
  if (send(channel, &joined, 1, MSG_NOSIGNAL) != 1 || !joined) _exit(0);
  for (;;) {
    int fds[kStreams];
    int count = 0;
    bool whole = receiveBox(channel, &plan.environment, fds, &count);
    if (!whole && count == 0) _exit(0);
    int answer = -EINVAL;
    if (whole && count == kStreams) {
      BoxStreams streams = {fds[0], fds[1], fds[2], fds[3], fds[4]};
      pid_t pid = cloneInit(plan, argv, bounds, groups, streams, CLONE_PARENT);
      answer = pid < 0 ? -errno : pid;
    }
    closeAll(fds, count);
    if (send(channel, &answer, sizeof answer, MSG_NOSIGNAL) != sizeof answer) _exit(0);
  }
}

/// Makes a seat for the box of `plan`, `argv` and `bounds`; false if none
/// can be made here.
bool makeSeat(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
              BoxSeat* seat) {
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
    runResident(channel[1], worker, plan, argv, bounds, groups);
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

/// Ends a seat's resident and removes its groups.
void endSeat(BoxSeat* seat) {
  close(seat->channel);
  kill(seat->resident, SIGKILL);  // it holds nothing of a box's
  while (waitpid(seat->resident, nullptr, 0) < 0 && errno == EINTR) {
  }
  seat->groups.kept = false;
  removeGroups(&seat->groups);
}

/// Sends the seat's resident a box to clone; the init's pid, or -errno from
/// the resident, or 0 if the resident is gone.
pid_t askResident(BoxSeat* seat, const std::vector<std::string>& environment, const int* fds) {
  // The box runs where the battle does, on the CPUs we are kept to now.
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    sched_setaffinity(seat->resident, sizeof cpus, &cpus);
  }
  std::string text = "E";
  for (const std::string& pair : environment) {
    text += pair;
    text += '\0';
  }
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kStreams)] = {};
  iovec io = {text.data(), text.size()};
  msghdr message = {};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int) * kStreams);
  memcpy(CMSG_DATA(rights), fds, sizeof(int) * kStreams);
  ssize_t sent;
  do {
    sent = sendmsg(seat->channel, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(text.size())) return 0;
  int answer = 0;
  ssize_t got;
  do {
    got = recv(seat->channel, &answer, sizeof answer, 0);
  } while (got < 0 && errno == EINTR);
  return got == sizeof answer ? answer : 0;
}

/// The index of a free seat of `all` for `key`, or their number if none
/// is; seats whose resident is gone are ended on the way.
size_t freeSeat(std::vector<BoxSeat>* all, const std::string& key) {
  size_t i = 0;
  while (i < all->size()) {
    BoxSeat& seat = (*all)[i];
    if (seat.key == key) {
      int tasks = tasksIn(seat.groups);
      if (tasks == seat.groups.resident) return i;
      if (tasks < seat.groups.resident) {  // its resident is gone
        endSeat(&seat);
        all->erase(all->begin() + static_cast<long>(i));
        continue;
      }
    }
    ++i;
  }
  return i;
}

}  // namespace

pid_t startBoxInSeat(BoxSeats* seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                     const BoxBounds& bounds, int in, int out, int err, int report,
                     BoxGroups* groups, std::string* error) {
  std::string key = keyOf(plan, argv, bounds);
  std::vector<BoxSeat>& all = seats->seats;
  size_t chosen = freeSeat(&all, key);
  if (chosen == all.size()) {
    BoxSeat made;
    if (seats->unavailable || all.size() >= kMostSeats) return 0;
    if (!makeSeat(plan, argv, bounds, &made)) {
      seats->unavailable = true;  // the groups it needs are not to be had here
      return 0;
    }
    all.push_back(std::move(made));
  }
  BoxSeat& seat = all[chosen];
  int go[2];
  if (pipe2(go, O_CLOEXEC) != 0) {
    *error = std::string("cannot make pipes: ") + strerror(errno);
    return -1;
  }
  int fds[kStreams] = {in, out, err, report, go[0]};
  pid_t pid = askResident(&seat, plan.environment, fds);
  close(go[0]);
  if (pid <= 0) {
    close(go[1]);  // an init it made before it went ends on that
    if (pid < 0) {
      *error = cannotClone(-pid);
      return -1;
    }
    endSeat(&seat);
    all.erase(all.begin() + static_cast<long>(chosen));
    return 0;
  }
  *groups = seat.groups;
  countBefore(groups);
  return letBoxGo(pid, go[1], error) ? pid : -1;
}

std::vector<pid_t> residentsOf(const BoxSeats& seats) {
  std::vector<pid_t> pids;
  for (const BoxSeat& seat : seats.seats) pids.push_back(seat.resident);
  return pids;
}

void endSeats(BoxSeats* seats) {
  for (BoxSeat& seat : seats->seats) endSeat(&seat);
  seats->seats.clear();
}

}  // namespace sparring
