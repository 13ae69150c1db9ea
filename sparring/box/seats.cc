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

#include "sparring/box/fd_passing.h"
#include "sparring/box/filter.h"
#include "sparring/box/kernel.h"
#include "sparring/box/plan.h"
#include "sparring/common/files.h"
#include "sparring/common/interrupted.h"
#include "sparring/process/containment.h"
#include "sparring/process/descriptors.h"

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

/// A resident's answer to its worker: the spare's init, its order socket
/// and reports pipe passed beside; or, where none could be made, 0 and why.
std::string spareMade(pid_t init, const std::string& failure) {
  int32_t pid = init;
  return std::string(reinterpret_cast<const char*>(&pid), sizeof pid) + failure;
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
  // The view its boxes share is made once, in namespaces of its own, and
  // so is the network they share where they have none of their own: empty,
  // so that no box sees another's sockets, nor the machine's. Root has its
  // maps written by the worker; anyone else writes their own.
  uid_t uid = geteuid();
  gid_t gid = getegid();
  std::string ignored;
  int namespaces = CLONE_NEWUSER | CLONE_NEWNS | (plan.ownNetwork ? 0 : CLONE_NEWNET);
  joined = joined && unshare(namespaces) == 0 &&
           (uid == 0 || writeIdMaps("/proc/self", uid, gid, &ignored));
  if (send(channel, &joined, 1, MSG_NOSIGNAL) != 1 || !joined) _exit(0);
  char mapped = 0;
  if (recv(channel, &mapped, 1, 0) != 1 || mapped != 1) _exit(0);
  // Its counts limited, its view made, and the box's part of the filter
  // taken on, which every box it makes inherits.
  char viewed = limitNamespaceCounts("/proc", true) && makeSharedView(plan, &ignored) &&
                takeOnBoxFilter(plan.ownNetwork);
  if (send(channel, &viewed, 1, MSG_NOSIGNAL) != 1 || !viewed) _exit(0);
  for (;;) {
    SpareBox spare;
    std::string failure;
    bool made = makeSpareBox(plan, argv, bounds, &groups, InitBirth::Sibling, &spare, &failure);
    int fds[2] = {spare.order.get(), spare.reports.get()};
    bool sent = sendWithFds(channel, spareMade(made ? spare.init : 0, failure), fds, made ? 2 : 0);
    spare = SpareBox();  // the worker's now
    char asked = 0;
    ssize_t got = retryInterrupted([&] { return recv(channel, &asked, 1, 0); });
    if (!sent || got != 1) _exit(0);  // the worker is gone
  }
}

/// What came of making a seat.
enum class SeatMade {
  Made,
  NoGroups,  ///< no groups of ours, or namespaces for its view, can be had here
  NoView,    ///< its view cannot be made: its box made alone tells why
};

/// Makes a seat for the box of `plan`, `argv` and `bounds`.
SeatMade makeSeat(const BoxSeats& seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                  const BoxBounds& bounds, BoxSeat* seat) {
  BoxGroups groups = makeGroups(bounds, 1);
  groups.kept = true;
  Fd ours, residents;
  // Without a pids group a spare just made could not be told among the
  // worker's children, nor the tasks of a box counted.
  if (groups.tasks.empty() || !makeSocketPair(&ours, &residents)) {
    groups.kept = false;
    removeGroups(&groups);
    return SeatMade::NoGroups;
  }
  // A resident that does not answer in this long (stopped, say) is given
  // up, and its boxes made alone.
  timeval patience = {30, 0};
  setsockopt(ours.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  pid_t worker = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    keepOnlyDescriptors({residents.get()});
    runResident(residents.get(), worker, seats.cpus, plan, argv, bounds, groups);
  }
  residents.reset();
  // It has joined its groups and its namespaces; with its maps written, it
  // makes its view. A view it cannot make is told by the box made alone.
  char joined = 0, viewed = 0;
  std::string ignored;
  if (pid > 0) {
    retryInterrupted([&] { return read(ours.get(), &joined, 1); });
  }
  char mapped = joined == 1 &&
                (geteuid() != 0 || writeIdMaps("/proc/" + std::to_string(pid), 0, 0, &ignored));
  if (joined == 1 && send(ours.get(), &mapped, 1, MSG_NOSIGNAL) == 1 && mapped) {
    retryInterrupted([&] { return read(ours.get(), &viewed, 1); });
  }
  if (viewed != 1) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      reap(pid, nullptr);
    }
    groups.kept = false;
    removeGroups(&groups);
    return joined == 1 ? SeatMade::NoView : SeatMade::NoGroups;
  }
  seat->key = keyOf(plan, argv, bounds);
  seat->resident = pid;
  seat->channel = std::move(ours);
  seat->groups = groups;
  seat->tasks = bounds.tasks;
  return SeatMade::Made;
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
  if (seat->ending > 0) reap(seat->ending, nullptr);
  seat->ending = 0;
  boundTasks(seat, false);
}

/// Ends a seat: its resident, its spare, and its groups.
void endSeat(BoxSeat* seat) {
  seat->channel.reset();
  kill(seat->resident, SIGKILL);  // it holds nothing of a box's
  reapEnding(seat);
  if (seat->state == SeatState::Ready) {
    pid_t init = seat->spare.init;
    seat->spare = SpareBox();
    kill(init, SIGKILL);
    reap(init, nullptr);
  }
  // A spare being made when the resident was killed, not yet told of.
  for (pid_t child : childrenOf(getpid())) {
    if (child != seat->resident && inSeat(*seat, groupsOf(child))) {
      kill(child, SIGKILL);
      reap(child, nullptr);
    }
  }
  reap(seat->resident, nullptr);
  seat->groups.kept = false;
  removeGroups(&seat->groups);
}

/// Asks the seat's resident for its next spare: false if it is gone.
bool askForSpare(BoxSeat* seat) {
  char next = 'N';
  seat->state = SeatState::Making;
  return send(seat->channel.get(), &next, 1, MSG_NOSIGNAL) == 1;
}

/// Waits for the spare the seat's resident is making, if it has not come
/// yet: Ready, or Failed. False if the resident is gone.
bool receiveSpare(BoxSeat* seat) {
  if (seat->state != SeatState::Making) return true;
  std::string told;
  int fds[kMostPassedFds];
  int count = 0;
  bool whole = receiveWithFds(seat->channel.get(), &told, fds, &count);
  std::vector<Fd> passed;
  for (int i = 0; i < count; ++i) passed.emplace_back(fds[i]);
  int32_t pid = 0;
  if (!whole || told.size() < sizeof pid) return false;
  memcpy(&pid, told.data(), sizeof pid);
  if (pid > 0 && count == 2) {
    seat->state = SeatState::Ready;
    seat->spare.init = pid;
    seat->spare.order = std::move(passed[0]);
    seat->spare.reports = std::move(passed[1]);
    return true;
  }
  if (pid > 0) {  // an init we cannot reach
    kill(pid, SIGKILL);
    return false;
  }
  seat->state = SeatState::Failed;
  seat->failure = told.substr(sizeof pid);
  return true;
}

/// Starts the seat's spare with the robot's streams, the CPUs the battle
/// runs on and the robot's environment. A spare that has ended before its
/// battle (it was killed, or its box could not be made) gives way to the
/// next; a next one that has ended is started all the same, and its
/// reports tell why. NoSeat if the resident is gone.
Seated takeSpare(BoxSeat* seat, const std::vector<std::string>& environment, const int* streams,
                 pid_t* init, Fd* reports, std::string* error) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  for (int attempt = 0;; ++attempt) {
    if (!receiveSpare(seat)) return Seated::NoSeat;
    bool failed = seat->state == SeatState::Failed;
    seat->state = SeatState::Taken;  // its next is asked for once its battle is over
    if (failed) {
      *error = std::move(seat->failure);
      seat->failure.clear();
      return Seated::Failed;
    }
    bool started = startSpare(&seat->spare, cpus, environment, streams);
    if (started || attempt == 1) {
      *init = seat->spare.init;
      *reports = std::move(seat->spare.reports);
      seat->spare = SpareBox();
      return Seated::Started;
    }
    seat->spare = SpareBox();
    if (!askForSpare(seat)) return Seated::NoSeat;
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
    if (all[i].key == key && all[i].state != SeatState::Taken &&
        (best == all.size() || all[i].battle < all[best].battle)) {
      best = i;
    }
  }
  bool rested = best < all.size() && all[best].battle + 1 < seats->battle;
  if (rested || seats->unavailable || all.size() >= kMostSeats) return best;
  BoxSeat made;
  SeatMade outcome = makeSeat(*seats, plan, argv, bounds, &made);
  if (outcome != SeatMade::Made) {
    // Without the groups or namespaces it needs, no seat can be had here.
    if (outcome == SeatMade::NoGroups) seats->unavailable = true;
    return best;
  }
  all.push_back(std::move(made));
  return all.size() - 1;
}

}  // namespace

bool planOnce(BoxSeats* seats, const RobotCommand& robot, const std::string& cwd, BoxPlan* plan,
              std::string* error) {
  RobotCommand unseeded = robot;
  unseeded.seed.reset();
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
  overrideEnvironment(robotVariables(robot), &plan->environment);
  return true;
}

Seated startBoxInSeat(BoxSeats* seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                      const BoxBounds& bounds, const int* streams, pid_t* init, Fd* reports,
                      BoxGroups* groups, std::string* error) {
  size_t chosen = chooseSeat(seats, keyOf(plan, argv, bounds), plan, argv, bounds);
  if (chosen == seats->seats.size()) return Seated::NoSeat;
  BoxSeat& seat = seats->seats[chosen];
  reapEnding(&seat);  // at once but where the seat is taken again straight away
  Seated seated = takeSpare(&seat, plan.environment, streams, init, reports, error);
  if (seated == Seated::NoSeat) {
    endSeat(&seat);
    seats->seats.erase(seats->seats.begin() + static_cast<long>(chosen));
    return seated;
  }
  seat.battle = seats->battle;
  if (seated == Seated::Started) {
    *groups = seat.groups;
    countBefore(groups);
  }
  return seated;
}

void boxEnding(BoxSeats* seats, const BoxGroups& groups, pid_t init) {
  for (BoxSeat& seat : seats->seats) {
    if (seat.groups.tasks == groups.tasks) seat.ending = init;
  }
}

void freeSeats(BoxSeats* seats) {
  for (BoxSeat& seat : seats->seats) {
    if (seat.ending > 0 && waitpid(seat.ending, nullptr, WNOHANG) != 0) seat.ending = 0;
    if (seat.state == SeatState::Taken) {
      // Its init, still counted while it ends, takes no task of the spare's.
      if (seat.ending > 0) boundTasks(&seat, true);
      askForSpare(&seat);  // made while the next battle plays; a resident gone is found then
    }
  }
  ++seats->battle;
}

bool isSeated(const BoxSeats& seats, pid_t pid) {
  if (seats.seats.empty()) return false;
  for (const BoxSeat& seat : seats.seats) {
    if (seat.resident == pid || seat.ending == pid) return true;
    if (seat.state == SeatState::Ready && seat.spare.init == pid) return true;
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
