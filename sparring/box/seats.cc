// Box seats: made, their spares made and taken, and ended.
#include "sparring/box/seats.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "sparring/common/files.h"
#include "sparring/box/plan.h"
#include "sparring/process/containment.h"
#include "sparring/process/descriptors.h"
#include "sparring/box/fd_passing.h"

namespace sparring {

namespace {

/// Adds `word` to a key made of words, each ended by a NUL (which no word
/// holds); a '\1' ends each list of them.
void addWord(std::string* key, const std::string& word) {
  *key += word;
  *key += '\0';
}

/// What a seat boxes, all of it but the environment: its plan's folders,
/// links, folder, program and network, its own folders and those covered,
/// its words and its bounds.
std::string keyOf(const BoxPlan& plan, const std::vector<std::string>& argv,
                  const BoxBounds& bounds) {
  std::string key;
  auto add = [&key](const std::string& word) { addWord(&key, word); };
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
  add(plan.ownNetwork ? "its own network" : "no network");
  part();
  for (const auto* paths : {&plan.own, &plan.masked}) {
    for (const std::string& path : *paths) add(path);
    part();
  }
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
/// then makes a spare and hands it to the worker, and the next each time
/// the worker asks, until the worker is gone.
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
  for (;;) {
    Spare spare = makeSpare(plan, argv, bounds, groups);
    int answer = spare.pid > 0 ? spare.pid : -spare.error;
    int fds[2] = {spare.ctl, spare.reports};
    std::string told(reinterpret_cast<const char*>(&answer), sizeof answer);
    bool sent = sendWithFds(channel, told, fds, spare.pid > 0 ? 2 : 0);
    if (spare.pid > 0) closeAll(fds, 2);
    char asked = 0;
    ssize_t got;
    do {
      got = recv(channel, &asked, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (!sent || got != 1) _exit(0);  // the worker is gone
  }
}

/// Makes a seat for the box of `plan`, `argv` and `bounds`; false if none
/// can be made here.
bool makeSeat(const BoxSeats& seats, const BoxPlan& plan, const std::vector<std::string>& argv,
              const BoxBounds& bounds, BoxSeat* seat) {
  BoxGroups groups = makeGroups(bounds, 1);
  groups.kept = true;
  int channel[2];
  // Without a pids group a spare just made could not be told among the
  // worker's children, nor the tasks of a box counted.
  if (groups.tasks.empty() || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    groups.kept = false;
    removeGroups(&groups);
    return false;
  }
  // A resident that does not answer in this long (stopped, say) is given
  // up, and its boxes made alone.
  timeval patience = {30, 0};
  setsockopt(channel[0], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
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
  seat->tasks = bounds.tasks;
  return true;
}

/// Whether `pid` is in the pids group of `seat`.
bool inSeat(const BoxSeat& seat, const std::string& groupsOfPid) {
  const std::string& folder = seat.groups.tasks;
  std::string name = folder.substr(folder.rfind('/')) + "\n";  // ours are named uniquely
  return groupsOfPid.find(name) != std::string::npos;
}

std::string groupsOf(pid_t pid) { return readWhole("/proc/" + std::to_string(pid) + "/cgroup"); }

/// Writes the bound of the seat's pids group: its boxes' own and its
/// resident, and with `roomy` an ending init besides.
void boundTasks(BoxSeat* seat, bool roomy) {
  if (seat->roomy == roomy) return;
  long long bound = seat->tasks + seat->groups.resident + (roomy ? 1 : 0);
  writeInto(seat->groups.tasks + "/pids.max", std::to_string(bound));
  seat->roomy = roomy;
}

/// Waits for the seat's last box's init to end, if it is still ending, and
/// gives its box back its own bound.
void reapEnding(BoxSeat* seat) {
  while (seat->ending > 0 && waitpid(seat->ending, nullptr, 0) < 0 && errno == EINTR) {
  }
  seat->ending = 0;
  boundTasks(seat, false);
}

/// Ends a seat: its resident, its spare, and its groups.
void endSeat(BoxSeat* seat) {
  close(seat->channel);
  kill(seat->resident, SIGKILL);  // it holds nothing of a box's
  reapEnding(seat);
  if (seat->spare > 0) {
    close(seat->spareCtl);
    close(seat->spareReports);
    kill(seat->spare, SIGKILL);
    while (waitpid(seat->spare, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // A spare being made when the resident was killed, not yet told of.
  for (pid_t child : childrenOf(getpid())) {
    if (child != seat->resident && inSeat(*seat, groupsOf(child))) {
      kill(child, SIGKILL);
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  while (waitpid(seat->resident, nullptr, 0) < 0 && errno == EINTR) {
  }
  seat->groups.kept = false;
  removeGroups(&seat->groups);
}

/// Asks the seat's resident for its next spare.
void askForSpare(BoxSeat* seat) {
  char next = 'N';
  seat->asked = send(seat->channel, &next, 1, MSG_NOSIGNAL) == 1;
}

/// The spare the seat's resident made last, waited for if it has not come
/// yet; false if the resident is gone. `spare` is then the init's pid, or
/// -errno where it could not be made.
bool receiveSpare(BoxSeat* seat) {
  if (seat->spare != 0) return true;
  if (!seat->asked) askForSpare(seat);
  std::string told;
  int fds[kMostPassedFds];
  int count = 0;
  int answer = 0;
  if (receiveWithFds(seat->channel, &told, fds, &count) && told.size() == sizeof answer) {
    memcpy(&answer, told.data(), sizeof answer);
  }
  seat->asked = false;
  if (answer > 0 && count == 2) {
    seat->spare = answer;
    seat->spareCtl = fds[0];
    seat->spareReports = fds[1];
    return true;
  }
  closeAll(fds, count);
  if (answer > 0) kill(answer, SIGKILL);  // an init we cannot reach
  seat->spare = answer < 0 ? answer : 0;
  return answer < 0;
}

/// Hands the seat's spare the robot's streams, with the CPUs the battle
/// runs on and the robot's environment: the init's pid, with `reports` its
/// reports, or -errno where none could be made, or 0 if the resident is
/// gone. A spare that has ended before its battle (it was killed, or its
/// box could not be made) gives way to the next; a next one that has ended
/// is handed all the same, and its reports tell why.
pid_t takeSpare(BoxSeat* seat, const std::vector<std::string>& environment, const int* streams,
                int* reports) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  std::string order = boxOrder(cpus, environment);
  for (int attempt = 0;; ++attempt) {
    if (!receiveSpare(seat)) return 0;
    pid_t pid = seat->spare;
    seat->spare = 0;
    if (pid < 0) return pid;
    bool sent = sendWithFds(seat->spareCtl, order, streams, 3);
    close(seat->spareCtl);
    seat->spareCtl = -1;
    if (sent || attempt == 1) {
      *reports = seat->spareReports;
      seat->spareReports = -1;
      return pid;
    }
    close(seat->spareReports);
    seat->spareReports = -1;
    askForSpare(seat);
  }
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

bool planOnce(BoxSeats* seats, const RobotCommand& robot, const std::string& cwd, BoxPlan* plan,
              std::string* error) {
  RobotCommand unseeded = robot;
  std::vector<std::string> seeds;
  unseeded.environment.clear();
  for (const std::string& pair : robot.environment) {
    (pair.rfind("SPARRING_SEED=", 0) == 0 ? seeds : unseeded.environment).push_back(pair);
  }
  std::string key;
  addWord(&key, cwd);
  addWord(&key, unseeded.described ? "described" : "path");
  addWord(&key, unseeded.program);
  addWord(&key, unseeded.dir);
  addWord(&key, unseeded.loopback ? "loopback" : "no network");
  for (const auto* words :
       {&unseeded.args, &unseeded.readOnly, &unseeded.environment, &unseeded.hidden}) {
    for (const std::string& word : *words) addWord(&key, word);
    key += '\1';
  }
  auto planned = std::find_if(seats->plans.begin(), seats->plans.end(),
                              [&key](const PlannedBox& each) { return each.key == key; });
  if (planned == seats->plans.end()) {
    BoxPlan made;
    if (!planBox(unseeded, cwd, currentEnvironment(), &made, error)) return false;
    planned = seats->plans.insert(seats->plans.end(), {std::move(key), std::move(made)});
  }
  *plan = planned->plan;
  overrideEnvironment(seeds, &plan->environment);
  return true;
}

pid_t startBoxInSeat(BoxSeats* seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                     const BoxBounds& bounds, int in, int out, int err, int* reports,
                     BoxGroups* groups, std::string* error) {
  size_t chosen = chooseSeat(seats, keyOf(plan, argv, bounds), plan, argv, bounds);
  if (chosen == seats->seats.size()) return 0;
  BoxSeat& seat = seats->seats[chosen];
  reapEnding(&seat);  // at once but where the seat is taken again straight away
  int streams[3] = {in, out, err};
  pid_t pid = takeSpare(&seat, plan.environment, streams, reports);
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

void boxEnding(BoxSeats* seats, const BoxGroups& groups, pid_t init) {
  for (BoxSeat& seat : seats->seats) {
    if (seat.groups.tasks == groups.tasks) seat.ending = init;
  }
}

void freeSeats(BoxSeats* seats) {
  for (BoxSeat& seat : seats->seats) {
    if (seat.ending > 0 && waitpid(seat.ending, nullptr, WNOHANG) != 0) seat.ending = 0;
    if (seat.taken) {
      // Its init, still counted while it ends, takes no task of the spare's.
      if (seat.ending > 0) boundTasks(&seat, true);
      askForSpare(&seat);  // made while the next battle plays
    }
    seat.taken = false;
  }
  ++seats->battle;
}

bool isSeated(const BoxSeats& seats, pid_t pid) {
  if (seats.seats.empty()) return false;
  for (const BoxSeat& seat : seats.seats) {
    if (seat.resident == pid || seat.spare == pid || seat.ending == pid) return true;
  }
  std::string groups = groupsOf(pid);  // a spare just made, not yet told of
  for (const BoxSeat& seat : seats.seats) {
    if (inSeat(seat, groups)) return true;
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
