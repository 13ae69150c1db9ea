// A robot's box: the namespaces, the view of the files, the bounds, the
// privileges given up, and the init that runs the robot inside.
#include "sparring/box/box.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "sparring/common/files.h"
#include "sparring/box/filter.h"
#include "sparring/box/kernel.h"
#include "sparring/process/descriptors.h"
#include "sparring/box/fd_passing.h"
#include "sparring/process/spawn.h"

namespace sparring {

namespace {

/// Every box's namespaces; a network namespace only where its plan asks.
constexpr int kNamespaces = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS;

/// Where the new root is put together, on a tmpfs of its own; the sources
/// are reached through descriptors opened before it covers anything.
constexpr const char* kBase = "/tmp";
/// The user a robot of root's is inside its box, and outside it.
constexpr uid_t kNobody = 65534;

/// A fork: the child goes on from here, on a copy of the stack, in new
/// namespaces. (glibc's clone(3) would want a stack of its own.)
pid_t cloneInto(int flags) {
  return static_cast<pid_t>(
      syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

void sendReport(int fd, int kind, int code, const char* step, int left = 0) {
  BoxReport report;
  report.kind = kind;
  report.code = code;
  report.left = left;
  snprintf(report.step, sizeof report.step, "%s", step);
  ssize_t ignored = write(fd, &report, sizeof report);
  (void)ignored;
}

[[noreturn]] void failBox(int fd, const char* step) {
  sendReport(fd, BoxReport::NoBox, errno, step);
  _exit(127);
}

/// A folder of the host's as the box shows it above a bind.
struct HostFolder {
  std::string path;
  mode_t mode;
  uid_t uid;
  gid_t gid;
};

/// The folders above each of `paths` as the host has them, looked at
/// before anything covers them: the mode of each, with leave to pass
/// through (never to list) one above a folder of `own`, and its owner.
/// False if one cannot be looked at.
bool hostParents(const std::vector<std::string>& paths, const std::vector<std::string>& own,
                 std::vector<HostFolder>* folders) {
  for (const std::string& path : paths) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      std::string folder = path.substr(0, slash);
      bool known = std::any_of(folders->begin(), folders->end(),
                               [&](const HostFolder& f) { return f.path == folder; });
      struct stat host;
      if (known) continue;
      if (stat(folder.c_str(), &host) != 0) return false;
      mode_t mode = host.st_mode & 07777;
      for (const std::string& mine : own) {
        if (isUnder(mine, folder)) mode |= 0111;
      }
      folders->push_back({folder, mode, host.st_uid, host.st_gid});
    }
  }
  return true;
}

/// Makes the folders above `path` in the root at `base` that are not there
/// yet, each as `folders` has it (its owner where the box maps it).
bool makeParentsLikeHost(const std::string& base, const std::string& path,
                         const std::vector<HostFolder>& folders) {
  for (const HostFolder& folder : folders) {
    if (!isUnder(path, folder.path) || path == folder.path) continue;
    std::string made = base + folder.path;
    struct stat there;
    if (lstat(made.c_str(), &there) == 0) continue;
    if (mkdir(made.c_str(), folder.mode) != 0 || chmod(made.c_str(), folder.mode) != 0) {
      return false;
    }
    if (chown(made.c_str(), folder.uid, folder.gid) != 0) {
      // An owner the box does not map: it stays the box's.
    }
  }
  return true;
}

/// Binds what `source` (an O_PATH descriptor) is at `path` below `base`, a
/// folder or an empty file made for it, the folders above it made as the
/// host has them.
bool bindAt(int source, const std::string& base, const std::string& path,
            const std::vector<HostFolder>& parents) {
  struct stat info;
  if (fstat(source, &info) != 0 || !makeParentsLikeHost(base, path, parents)) return false;
  std::string target = base + path;
  if (S_ISDIR(info.st_mode)) {
    if (mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return false;
  } else {
    int made = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made < 0) return false;
    close(made);
  }
  std::string from = "/proc/self/fd/" + std::to_string(source);
  return mount(from.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

/// Covers `target`, seen through a bind, with an empty folder or file.
bool cover(const std::string& target) {
  struct stat info;
  if (lstat(target.c_str(), &info) != 0) return true;  // not there (yet): nothing to cover
  if (S_ISDIR(info.st_mode)) {
    return mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                 "size=4k,nr_inodes=1,mode=0555") == 0;
  }
  return mount("/dev/null", target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

/// The robot's files: the plan's folders read-only, the harmless devices,
/// a /tmp of its own (also /dev/shm), its own /proc; then the new root.
void makeView(const BoxPlan& plan, const BoxBounds& bounds, int report) {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    failBox(report, "making its mounts private");
  // Each folder of the plan must be there; a device the machine lacks is
  // left out.
  std::vector<std::pair<int, std::string>> binds;  // an O_PATH descriptor, and where it goes
  for (const std::string& folder : plan.binds) {
    int fd = open(folder.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) failBox(report, ("opening " + folder).c_str());
    binds.emplace_back(fd, folder);
  }
  for (const char* device :
       {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"}) {
    int fd = open(device, O_PATH | O_CLOEXEC);
    if (fd >= 0) binds.emplace_back(fd, device);
  }
  std::vector<HostFolder> parents;  // in the order they are found, each after those above it
  std::vector<std::string> paths;
  for (const auto& bind : binds) paths.push_back(bind.second);
  if (!hostParents(paths, plan.own, &parents)) failBox(report, "looking at the folders it sees");
  if (mount("tmpfs", kBase, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) {
    failBox(report, "mounting the tmpfs of its root");
  }
  std::string base = kBase;
  std::string tmpOptions = "size=" + std::to_string(bounds.tmpMb) + "m,nr_inodes=65536,mode=1777";
  if (!makeFolders(base + "/tmp") || mount("tmpfs", (base + "/tmp").c_str(), "tmpfs",
                                           MS_NOSUID | MS_NODEV, tmpOptions.c_str()) != 0) {
    failBox(report, "mounting its /tmp");
  }
  for (const auto& [source, path] : binds) {
    if (!bindAt(source, base, path, parents)) failBox(report, ("binding " + path).c_str());
    close(source);
  }
  for (const std::string& path : plan.masked) {
    if (!cover(base + path)) failBox(report, ("covering " + path).c_str());
  }
  for (const auto& [path, target] : plan.links) {
    if (symlink(target.c_str(), (base + path).c_str()) != 0 && errno != EEXIST) {
      failBox(report, ("linking " + path).c_str());
    }
  }
  if (!makeFolders(base + plan.workDir)) failBox(report, ("making " + plan.workDir).c_str());
  int made = 0;
  made |= symlink("/proc/self/fd", (base + "/dev/fd").c_str());
  made |= symlink("/proc/self/fd/0", (base + "/dev/stdin").c_str());
  made |= symlink("/proc/self/fd/1", (base + "/dev/stdout").c_str());
  made |= symlink("/proc/self/fd/2", (base + "/dev/stderr").c_str());
  if (made != 0 || !makeFolders(base + "/dev/shm") || !makeFolders(base + "/proc")) {
    failBox(report, "making /dev and /proc");
  }
  struct mount_attr readOnly = {};
  readOnly.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID;
  if (mount_setattr(AT_FDCWD, kBase, AT_RECURSIVE, &readOnly, sizeof readOnly) != 0) {
    failBox(report, "making its files read-only");
  }
  // Its /tmp is its own and writable; a folder of its under /tmp is
  // bound into it, read-only like the rest.
  struct mount_attr writable = {};
  writable.attr_clr = MOUNT_ATTR_RDONLY;
  if (mount_setattr(AT_FDCWD, (base + "/tmp").c_str(), 0, &writable, sizeof writable) != 0 ||
      mount((base + "/tmp").c_str(), (base + "/dev/shm").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    failBox(report, "mounting its /tmp");
  }
  if (mount("proc", (base + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) !=
      0) {
    failBox(report, "mounting its /proc");
  }
  // Made in its /tmp, still empty, and seen through their mounts alone.
  int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_CONF));
  if (!maskFiles(base, base + "/tmp", cpus > 0 ? cpus : 1)) {
    failBox(report, "masking the machine's counters");
  }
  // The new root goes over the old, which is then taken away.
  if (chdir(kBase) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
      umount2(".", MNT_DETACH) != 0 || chdir("/") != 0) {
    failBox(report, "moving into its root");
  }
}

/// A loopback of its own, its only network.
void bringUpLoopback(int report) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) failBox(report, "opening a socket for its loopback");
  struct ifreq request = {};
  snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
  request.ifr_flags = IFF_UP | IFF_RUNNING;
  if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) failBox(report, "bringing up its loopback");
  close(fd);
}

/// The bounds that rlimits hold, set in the robot's process alone, as the
/// last thing before its exec (its init stays unbounded, and allocates
/// nothing more once they are set). False with errno set if one cannot be.
bool setBounds(const BoxBounds& bounds, const BoxGroups& groups) {
  // A bound never rises above what sparring itself was given.
  auto limit = [](int resource, rlim_t value) {
    struct rlimit bound;
    if (getrlimit(resource, &bound) != 0) return false;
    if (bound.rlim_max != RLIM_INFINITY && bound.rlim_max < value) value = bound.rlim_max;
    bound = {value, value};
    return setrlimit(resource, &bound) == 0;
  };
  // Its init counts among its tasks.
  bool set = limit(RLIMIT_NOFILE, static_cast<rlim_t>(bounds.files)) &&
             limit(RLIMIT_NPROC, static_cast<rlim_t>(bounds.tasks + 1)) && limit(RLIMIT_CORE, 0) &&
             // What the kernel counts for the whole user, bounded small for
             // the box: its POSIX message queues' bytes and its queued signals.
             limit(RLIMIT_MSGQUEUE, 1 << 16) && limit(RLIMIT_SIGPENDING, 1024);
  if (set && groups.memory.empty() && bounds.memoryMb > 0) {
    set = limit(RLIMIT_DATA, static_cast<rlim_t>(bounds.memoryMb) << 20);
  }
  return set;
}

/// Gives up every privilege for good: the capabilities it had in its own
/// namespaces, and those an exec could give (no setuid, no file caps).
void giveUpPrivileges(uid_t uid, gid_t gid, bool mayDropGroups, int report) {
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  if (mayDropGroups && setgroups(0, nullptr) != 0) failBox(report, "dropping its groups");
  if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
    failBox(report, "taking its user");
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct none[2] = {};
  if (syscall(SYS_capset, &header, none) != 0) failBox(report, "dropping its capabilities");
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) failBox(report, "forbidding new privileges");
}

/// The robot's words and environment as exec takes them, made in init
/// before the robot is started.
struct RobotExec {
  std::vector<std::string> words, environment;
  std::vector<char*> args, env;
};

void prepareExec(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 RobotExec* exec) {
  exec->words = argv;
  exec->environment = environment;
  for (std::string& word : exec->words) exec->args.push_back(word.data());
  exec->args.push_back(nullptr);
  for (std::string& pair : exec->environment) exec->env.push_back(pair.data());
  exec->env.push_back(nullptr);
  // The search of a name goes by the PATH of this process: the box's.
  for (const std::string& pair : environment) {
    if (pair.rfind("PATH=", 0) == 0) setenv("PATH", pair.c_str() + 5, 1);
  }
}

/// In the robot's process, made as vfork makes one: system calls only. Its
/// folder, its bounds, its filter and its program, or why not on `failed`.
[[noreturn]] void execRobot(const BoxPlan& plan, const RobotExec& exec, const BoxBounds& bounds,
                            const BoxGroups& groups, const Confinement& confinement, int failed) {
  int what[2] = {BoxReport::NoFolder, 0};
  if (chdir(plan.workDir.c_str()) == 0) {
    what[0] = BoxReport::NoBox;
    if (setBounds(bounds, groups) && takeOnConfinement(confinement)) {
      what[0] = BoxReport::NoExec;
      if (plan.program.find('/') != std::string::npos) {
        execve(plan.program.c_str(), exec.args.data(), exec.env.data());
      } else {
        execvpe(plan.program.c_str(), exec.args.data(), exec.env.data());
      }
    }
  }
  what[1] = errno;
  ssize_t ignored = write(failed, what, sizeof what);
  (void)ignored;
  _exit(127);
}

bool writeMaps(const std::string& proc, uid_t uid, gid_t gid, std::string* error);

/// Init is a copy of sparring, and anyone may read a process's command
/// line: sparring's (its seed, its folders) is blanked in init's memory.
void hideCommandLine() {
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[4096];
  size_t length = 0;
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) length += got;
  close(fd);
  // The arguments lie one after the other from argv[0] on.
  if (length > 0) memset(program_invocation_name, 0, length);
}

/// Whether any process but init is left in the box, the robot reaped: all
/// in it descend from init, which the kernel hands every orphan, so the box
/// is empty once init has no child. Those that have ended are reaped.
bool anyLeft() {
  for (;;) {
    pid_t ended = waitpid(-1, nullptr, WNOHANG);
    if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
    return ended == 0;
  }
}

/// A spare's wait for its battle: the robot's three streams, the CPUs it
/// is to run on and its environment, on `ctl`. It ends if they never come.
void takeStreams(int ctl, std::vector<std::string>* environment) {
  std::string text;
  int fds[kMostPassedFds];
  int count = 0;
  bool whole = receiveWithFds(ctl, &text, fds, &count);
  cpu_set_t cpus;
  if (!whole || count != 3 || !readBoxOrder(text, &cpus, environment)) _exit(127);
  for (int fd = 0; fd < 3; ++fd) {
    dup2(fds[fd], fd);
    close(fds[fd]);
  }
  close(ctl);
  sched_setaffinity(0, sizeof cpus, &cpus);
}

/// The box's first process: waits for sparring's go, makes the box, runs
/// the robot in it and reaps until the robot ends. A spare (`ctl` >= 0)
/// makes its box first, then waits for the robot's streams.
[[noreturn]] void runInit(const BoxPlan& plan, const std::vector<std::string>& argv,
                          const BoxBounds& bounds, const BoxGroups& groups, int go, int report,
                          int ctl, uid_t uid, gid_t gid, bool root) {
  // Should sparring end in any way, the box ends with it: the kernel's
  // SIGKILL to a box's init from outside cannot be ignored, and ends all in it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  hideCommandLine();
  // Anyone but root maps their own ids, which they may do only from inside
  // and only while dumpable (else its /proc files are root's); root's maps
  // of two ids are sparring's to write. Init is not dumpable again once the
  // robot's box is made.
  std::string ignored;
  if (!root) {
    prctl(PR_SET_DUMPABLE, 1);
    if (!writeMaps("/proc/self", uid, gid, &ignored)) failBox(report, "writing its id maps");
  }
  char byte = 0;
  if (read(go, &byte, 1) != 1) _exit(127);  // sparring is gone, or gave up on it
  close(go);
  for (int each = 1; each < NSIG; ++each) signal(each, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setsid() < 0) failBox(report, "starting its session");
  // Its control groups, where it is by now, are the root of its view of them.
  if (unshare(CLONE_NEWCGROUP) != 0) failBox(report, "making its control group namespace");
  makeView(plan, bounds, report);
  if (sethostname("robot", 5) != 0) failBox(report, "naming its host");
  if (plan.ownNetwork) bringUpLoopback(report);
  if (!limitNamespaceCounts("/proc")) failBox(report, "limiting its kernel counts");
  giveUpPrivileges(root ? kNobody : uid, root ? kNobody : gid, root, report);
  prctl(PR_SET_DUMPABLE, 0);  // the robot may not trace its init

  std::vector<std::string> environment = plan.environment;
  cpu_set_t madeOn;  // a spare's CPUs: it ends there, off the battle's
  bool spare = ctl >= 0 && sched_getaffinity(0, sizeof madeOn, &madeOn) == 0;
  if (ctl >= 0) takeStreams(ctl, &environment);
  int failed[2];
  if (pipe2(failed, O_CLOEXEC) != 0) failBox(report, "making a pipe");
  RobotExec exec;
  prepareExec(argv, environment, &exec);
  Confinement confinement = makeConfinement(plan.ownNetwork);
  pid_t robot = spawnChild([&] {
    close(failed[0]);
    close(report);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execRobot(plan, exec, bounds, groups, confinement, failed[1]);
  });
  if (robot < 0) failBox(report, "starting the robot");
  close(failed[1]);
  if (confinement.landlock >= 0) close(confinement.landlock);
  for (int fd : {0, 1, 2}) close(fd);  // the robot's ends alone tell when it closes them
  int what[2] = {0, 0};
  ssize_t got;
  do {
    got = read(failed[0], what, sizeof what);
  } while (got < 0 && errno == EINTR);
  close(failed[0]);
  if (got == sizeof what) {
    sendReport(report, what[0], what[1], what[0] == BoxReport::NoBox ? "setting its bounds and its filter" : "");
    _exit(127);
  }
  sendReport(report, BoxReport::Started, 0, "");
  for (;;) {
    int status = 0;
    pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) _exit(127);
    if (ended == robot) {
      sendReport(report, BoxReport::Ended, status, "", anyLeft() ? 1 : 0);
      if (spare) sched_setaffinity(0, sizeof madeOn, &madeOn);
      _exit(0);  // and with it every process still in the box
    }
  }
}

bool writeMaps(const std::string& proc, uid_t uid, gid_t gid, std::string* error) {
  std::string nobody = std::to_string(kNobody);
  bool root = uid == 0;
  // Root keeps its own ids for making the box, and gives the robot nobody;
  // anyone else has only their own.
  std::string uids = root ? "0 0 1\n" + nobody + " " + nobody + " 1\n"
                          : std::to_string(uid) + " " + std::to_string(uid) + " 1\n";
  std::string gids = root ? "0 0 1\n" + nobody + " " + nobody + " 1\n"
                          : std::to_string(gid) + " " + std::to_string(gid) + " 1\n";
  if (!writeInto(proc + "/uid_map", uids) || (!root && !writeInto(proc + "/setgroups", "deny")) ||
      !writeInto(proc + "/gid_map", gids)) {
    *error = std::string("cannot box the robot: its id maps: ") + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

pid_t cloneInit(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
                const BoxGroups& groups, const BoxStreams& streams, int flags) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  pid_t pid = cloneInto(kNamespaces | (plan.ownNetwork ? CLONE_NEWNET : 0) | flags);
  if (pid == 0) {
    if (streams.ctl < 0) {
      dup2(streams.in, 0);
      dup2(streams.out, 1);
      dup2(streams.err, 2);
    }
    keepOnlyDescriptors({streams.go, streams.report, streams.ctl});
    runInit(plan, argv, bounds, groups, streams.go, streams.report, streams.ctl, uid, gid,
            uid == 0);
  }
  return pid;
}

std::string boxOrder(const cpu_set_t& cpus, const std::vector<std::string>& environment) {
  std::string text = "E";
  text.append(reinterpret_cast<const char*>(&cpus), sizeof cpus);
  for (const std::string& pair : environment) {
    text += pair;
    text += '\0';
  }
  return text;
}

bool readBoxOrder(const std::string& text, cpu_set_t* cpus, std::vector<std::string>* environment) {
  if (text.size() < 1 + sizeof *cpus || text[0] != 'E') return false;
  memcpy(cpus, text.data() + 1, sizeof *cpus);
  environment->clear();
  for (size_t at = 1 + sizeof *cpus; at < text.size();) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) return false;
    environment->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool letBoxGo(pid_t pid, int go, std::string* error) {
  uid_t uid = geteuid();
  bool mapped = uid != 0 || writeMaps("/proc/" + std::to_string(pid), uid, getegid(), error);
  if (mapped) {
    char byte = 1;
    mapped = write(go, &byte, 1) == 1;
    if (!mapped) *error = std::string("cannot box the robot: its init is gone: ") + strerror(errno);
  }
  close(go);
  if (!mapped) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {  // ECHILD where it is not ours
    }
  }
  return mapped;
}

std::string cannotClone(int code) {
  return std::string("cannot box the robot: ") + strerror(code) +
         " (run with --no-box to play robots you trust unboxed)";
}

pid_t startBox(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
               int in, int out, int err, int report, BoxGroups* groups, std::string* error) {
  *groups = makeGroups(bounds);
  int go[2];
  if (pipe2(go, O_CLOEXEC) != 0) {
    *error = std::string("cannot make pipes: ") + strerror(errno);
    return -1;
  }
  pid_t pid = cloneInit(plan, argv, bounds, *groups, {in, out, err, report, go[0]}, 0);
  close(go[0]);
  if (pid < 0) {
    *error = cannotClone(errno);
    close(go[1]);
    removeGroups(groups);
    return -1;
  }
  joinGroups(groups, pid);
  if (!letBoxGo(pid, go[1], error)) {
    removeGroups(groups);
    return -1;
  }
  return pid;
}

bool boxesWork(std::string* error) {
  pid_t pid = cloneInto(kNamespaces);
  if (pid == 0) _exit(0);
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
  }
  *error = std::string(
               "cannot box the robots on this machine: it allows no new user "
               "namespace (") +
           strerror(errno) +
           "). Allow them (the sysctls user.max_user_namespaces and, on some kernels, "
           "kernel.unprivileged_userns_clone; in a container, its runtime's leave), or play "
           "only robots you trust, unboxed, with --no-box";
  return false;
}

}  // namespace sparring
