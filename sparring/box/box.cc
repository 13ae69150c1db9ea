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

#include "sparring/box/fd_passing.h"
#include "sparring/box/filter.h"
#include "sparring/box/kernel.h"
#include "sparring/common/files.h"
#include "sparring/common/interrupted.h"
#include "sparring/process/containment.h"
#include "sparring/process/descriptors.h"
#include "sparring/process/spawn.h"

namespace sparring {

namespace {

/// Every box's namespaces; its network namespace is decided by each box.
constexpr int kNamespaces =
    CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS;

/// Where the new root is put together, on a tmpfs of its own; the sources
/// are reached through descriptors opened before it covers anything.
constexpr const char* kBase = "/tmp";
/// Where the still copies of the masked files are kept in a box's view.
constexpr const char* kMaskStore = "/.masks";
/// The user a robot of root's is inside its box, and outside it.
constexpr uid_t kNobody = 65534;

/// A fork: the child goes on from here, on a copy of the stack, in new
/// namespaces. (glibc's clone(3) would want a stack of its own.)
pid_t cloneInto(int flags) {
  return static_cast<pid_t>(
      syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

void sendReport(int fd, BoxReportKind kind, int code, const char* step, int left = 0) {
  BoxReport report;
  report.kind = kind;
  report.code = code;
  report.left = left;
  snprintf(report.step, sizeof report.step, "%s", step);
  ssize_t ignored = write(fd, &report, sizeof report);
  (void)ignored;
}

[[noreturn]] void failBox(int fd, const char* step) {
  sendReport(fd, BoxReportKind::NoBox, errno, step);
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

/// What a box's init works with: its plan, its robot's words and bounds,
/// its channels and who it is; and, as its steps go, the environment its
/// order brings and what a step that failed was doing.
struct Init {
  const BoxPlan& plan;
  const std::vector<std::string>& argv;
  const BoxBounds& bounds;
  const BoxGroups& groups;
  int report, order;
  uid_t uid;
  gid_t gid;
  bool root;
  /// A seat's box: its user namespace (mapped, its counts limited), its
  /// view of the files and its network are its seat's, made once.
  bool seated;
  std::vector<std::string> environment;
  cpu_set_t madeOn;     ///< the CPUs its box was made on: it ends there, off the battle's
  std::string failure;  ///< what a failed step was doing, where it says more than its name
};

/// Notes what `init` was doing when a step failed, errno kept: false.
bool failing(Init* init, const std::string& what) {
  int code = errno;
  init->failure = what;
  errno = code;
  return false;
}

/// Binds each of `binds` (an O_PATH descriptor, and where it goes) below
/// `base`, with the folders above it made as `parents` has them, and
/// closes it. Its failure, or "".
std::string bindAll(const std::vector<std::pair<int, std::string>>& binds, const std::string& base,
                    const std::vector<HostFolder>& parents) {
  std::string failure;
  for (const auto& [source, path] : binds) {
    if (failure.empty() && !bindAt(source, base, path, parents)) failure = "binding " + path;
    int code = errno;
    close(source);
    errno = code;
  }
  return failure;
}

/// Opens each of `folders` that `keep` takes, as a source to bind: false,
/// with `failure` set, if one cannot be.
bool openSources(const std::vector<std::string>& folders, bool (*keep)(const std::string&),
                 std::vector<std::pair<int, std::string>>* sources, std::string* failure) {
  for (const std::string& folder : folders) {
    if (!keep(folder)) continue;
    int fd = open(folder.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
      *failure = "opening " + folder;
      return false;
    }
    sources->emplace_back(fd, folder);
  }
  return true;
}

bool underTmp(const std::string& path) { return isUnder(path, "/tmp") && path != "/tmp"; }

}  // namespace

bool makeSharedView(const BoxPlan& plan, std::string* failure) {
  auto failed = [failure](const std::string& what) {
    int code = errno;
    *failure = what;
    errno = code;
    return false;
  };
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failed("making its mounts private");
  }
  // Each folder of the plan must be there; a device the machine lacks is
  // left out.
  std::vector<std::pair<int, std::string>> binds;  // an O_PATH descriptor, and where it goes
  if (!openSources(
          plan.binds, [](const std::string&) { return true; }, &binds, failure)) {
    return false;
  }
  for (const char* device :
       {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"}) {
    int fd = open(device, O_PATH | O_CLOEXEC);
    if (fd >= 0) binds.emplace_back(fd, device);
  }
  // The machine's /proc, bound under the box's own: a box may mount a
  // /proc of its own only where one is already seen whole.
  int proc = open("/proc", O_PATH | O_CLOEXEC);
  if (proc < 0) return failed("opening /proc");
  binds.emplace_back(proc, "/proc");
  std::vector<HostFolder> parents;  // in the order they are found, each after those above it
  std::vector<std::string> paths;
  for (const auto& bind : binds) paths.push_back(bind.second);
  if (!hostParents(paths, plan.own, &parents)) return failed("looking at the folders it sees");
  if (mount("tmpfs", kBase, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) {
    return failed("mounting the tmpfs of its root");
  }
  std::string base = kBase;
  if (!makeFolders(base + "/tmp")) return failed("making its /tmp");
  std::string bound = bindAll(binds, base, parents);
  if (!bound.empty()) return failed(bound);
  for (const std::string& path : plan.masked) {
    if (!cover(base + path)) return failed("covering " + path);
  }
  for (const auto& [path, target] : plan.links) {
    if (symlink(target.c_str(), (base + path).c_str()) != 0 && errno != EEXIST) {
      return failed("linking " + path);
    }
  }
  if (!makeFolders(base + plan.workDir)) return failed("making " + plan.workDir);
  int made = 0;
  made |= symlink("/proc/self/fd", (base + "/dev/fd").c_str());
  made |= symlink("/proc/self/fd/0", (base + "/dev/stdin").c_str());
  made |= symlink("/proc/self/fd/1", (base + "/dev/stdout").c_str());
  made |= symlink("/proc/self/fd/2", (base + "/dev/stderr").c_str());
  if (made != 0 || !makeFolders(base + "/dev/shm")) return failed("making /dev");
  // The copies that mask the machine's counters and its name: its name
  // masked here, its counters in each box's own /proc.
  int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_CONF));
  if (!makeFolders(base + kMaskStore) || !makeMaskStore(base + kMaskStore, cpus > 0 ? cpus : 1) ||
      !maskFiles(base, base + kMaskStore, "etc/", cpus > 0 ? cpus : 1)) {
    return failed("masking the machine's counters");
  }
  struct mount_attr readOnly = {};
  readOnly.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID;
  if (mount_setattr(AT_FDCWD, kBase, AT_RECURSIVE, &readOnly, sizeof readOnly) != 0) {
    return failed("making its files read-only");
  }
  // A box's own /proc is writable where the one under it is (its limits
  // are written there), and so the machine's stays so, covered.
  struct mount_attr writable = {};
  writable.attr_clr = MOUNT_ATTR_RDONLY;
  if (mount_setattr(AT_FDCWD, (base + "/proc").c_str(), 0, &writable, sizeof writable) != 0) {
    return failed("mounting its /proc");
  }
  // The new root goes over the old, which is then taken away.
  if (chdir(kBase) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
      umount2(".", MNT_DETACH) != 0 || chdir("/") != 0) {
    return failed("moving into its root");
  }
  return true;
}

namespace {

/// The view of the files that a box shares with the other boxes of its
/// seat, made by the seat's resident; a box made alone makes its own.
bool shareView(Init* init) { return init->seated || makeSharedView(init->plan, &init->failure); }

/// What is new in every box: its /tmp (also its /dev/shm), its /proc, and
/// the machine's counters masked in it. A folder of its own under /tmp,
/// bound in the shared view, is bound again over its new /tmp, read-only,
/// with whatever covers it.
bool makeOwnView(Init* init) {
  std::vector<std::pair<int, std::string>> kept;
  if (!openSources(init->plan.binds, underTmp, &kept, &init->failure)) return false;
  std::vector<HostFolder> parents;  // as the shared view has them: as the host has
  std::vector<std::string> paths;
  for (const auto& bind : kept) paths.push_back(bind.second);
  if (!hostParents(paths, init->plan.own, &parents)) {
    return failing(init, "looking at the folders it sees");
  }
  std::string tmpOptions =
      "size=" + std::to_string(init->bounds.tmpMb) + "m,nr_inodes=65536,mode=1777";
  if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, tmpOptions.c_str()) != 0) {
    return failing(init, "mounting its /tmp");
  }
  std::string bound = bindAll(kept, "", parents);
  if (!bound.empty()) return failing(init, bound);
  // Where it runs, below /tmp and none of its folders, is made again over it.
  if (underTmp(init->plan.workDir) && !makeFolders(init->plan.workDir)) {
    return failing(init, "making " + init->plan.workDir);
  }
  struct mount_attr readOnly = {};
  readOnly.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID;
  for (const std::string& path : paths) {
    if (mount_setattr(AT_FDCWD, path.c_str(), AT_RECURSIVE, &readOnly, sizeof readOnly) != 0) {
      return failing(init, "making " + path + " read-only");
    }
  }
  if (mount("/tmp", "/dev/shm", nullptr, MS_BIND, nullptr) != 0) {
    return failing(init, "mounting its /dev/shm");
  }
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    return failing(init, "mounting its /proc");
  }
  int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_CONF));
  if (!maskFiles("", kMaskStore, "proc/", cpus > 0 ? cpus : 1)) {
    return failing(init, "masking the machine's counters");
  }
  return true;
}

/// A loopback of its own, its only network.
bool bringUpLoopback(Init* init) {
  if (!init->plan.ownNetwork) return true;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failing(init, "opening a socket for its loopback");
  struct ifreq request = {};
  snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
  request.ifr_flags = IFF_UP | IFF_RUNNING;
  bool up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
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
  // Its init counts among its tasks, and in a seat's user namespace, where
  // the robot is the user, so does the seat's resident.
  bool set = limit(RLIMIT_NOFILE, static_cast<rlim_t>(bounds.files)) &&
             limit(RLIMIT_NPROC, static_cast<rlim_t>(bounds.tasks + 1 + groups.resident)) &&
             limit(RLIMIT_CORE, 0) &&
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
bool giveUpPrivileges(Init* init) {
  uid_t uid = init->root ? kNobody : init->uid;
  gid_t gid = init->root ? kNobody : init->gid;
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  if (init->root && setgroups(0, nullptr) != 0) return failing(init, "dropping its groups");
  if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
    return failing(init, "taking its user");
  }
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct none[2] = {};
  if (syscall(SYS_capset, &header, none) != 0) return failing(init, "dropping its capabilities");
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return failing(init, "forbidding new privileges");
  prctl(PR_SET_DUMPABLE, 0);  // the robot may not trace its init
  return true;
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
  int what[2] = {static_cast<int>(BoxReportKind::NoFolder), 0};
  if (chdir(plan.workDir.c_str()) == 0) {
    what[0] = static_cast<int>(BoxReportKind::NoBox);
    if (setBounds(bounds, groups) && takeOnConfinement(confinement)) {
      what[0] = static_cast<int>(BoxReportKind::NoExec);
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
    pid_t ended = retryInterrupted([] { return waitpid(-1, nullptr, WNOHANG); });
    if (ended > 0) continue;
    return ended == 0;
  }
}

/// The order a box's init is sent: the CPUs its robot is to run on and its
/// environment (NAME=VALUE), with the robot's three streams beside it.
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

/// Its first step: should sparring end in any way, the box ends with it
/// (the kernel's SIGKILL to a box's init from outside cannot be ignored,
/// and ends all in it); and sparring's words are blanked in its memory.
bool followSparring(Init*) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  hideCommandLine();
  return true;
}

/// Anyone but root maps their own ids, which they may do only from inside
/// and only while dumpable (else its /proc files are root's); root's maps
/// of two ids are sparring's to write. Init is not dumpable again once the
/// robot's box is made.
bool writeOwnMaps(Init* init) {
  if (init->root || init->seated) return true;
  prctl(PR_SET_DUMPABLE, 1);
  std::string ignored;
  return writeMaps("/proc/self", init->uid, init->gid, &ignored);
}

/// Waits for its maker's go, its id maps written and its groups joined:
/// the first message on its order socket.
bool awaitGo(Init* init) {
  char byte = 0;
  ssize_t got = retryInterrupted([&] { return recv(init->order, &byte, 1, 0); });
  return got == 1;
}

bool setSignalsBack(Init*) {
  for (int each = 1; each < NSIG; ++each) signal(each, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  return sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

bool startSession(Init*) { return setsid() >= 0; }

/// Its control groups, where it is by now, are the root of its view of them.
bool ownControlGroups(Init*) { return unshare(CLONE_NEWCGROUP) == 0; }

bool nameHost(Init*) { return sethostname("robot", 5) == 0; }

bool limitCounts(Init* init) { return init->seated || limitNamespaceCounts("/proc", false); }

/// The box's part of the filter, which a seat's resident took on for all
/// its boxes.
bool takeOnFilter(Init* init) { return init->seated || takeOnBoxFilter(init->plan.ownNetwork); }

/// A spare's wait for its battle: the robot's three streams, the CPUs it
/// is to run on and its environment, on its order socket.
bool takeOrder(Init* init) {
  sched_getaffinity(0, sizeof init->madeOn, &init->madeOn);
  std::string text;
  int fds[kMostPassedFds];
  int count = 0;
  bool whole = receiveWithFds(init->order, &text, fds, &count);
  cpu_set_t cpus;
  bool read = whole && count == 3 && readBoxOrder(text, &cpus, &init->environment);
  // Each moved above the standard three first: one that came as 0, 1 or 2
  // (where sparring was started with one of them closed) is neither
  // written over by another nor left to close on exec.
  int moved[kMostPassedFds];
  for (int k = 0; k < count; ++k) {
    moved[k] = fcntl(fds[k], F_DUPFD_CLOEXEC, 3);
    close(fds[k]);
    read = read && moved[k] >= 0;
  }
  for (int k = 0; k < count; ++k) {
    if (read) dup2(moved[k], k);
    if (moved[k] >= 0) close(moved[k]);
  }
  close(init->order);
  if (!read) return false;
  sched_setaffinity(0, sizeof cpus, &cpus);
  return true;
}

/// A step of init's: false, with errno set, if it failed.
struct InitStep {
  const char* name;
  bool (*run)(Init*);
};

/// What init does before its robot starts, in order. The view needs the
/// privileges of its namespaces, and so comes before they are given up;
/// the order comes last, so that a spare is whole before its battle.
constexpr InitStep kInitSteps[] = {
    {"following sparring", followSparring},
    {"writing its id maps", writeOwnMaps},
    {"waiting for its go", awaitGo},
    {"setting its signals back", setSignalsBack},
    {"starting its session", startSession},
    {"making its control group namespace", ownControlGroups},
    {"making the view of the files it shares", shareView},
    {"making its own /tmp and /proc", makeOwnView},
    {"naming its host", nameHost},
    {"bringing up its loopback", bringUpLoopback},
    {"limiting its kernel counts", limitCounts},
    {"giving up its privileges", giveUpPrivileges},
    {"taking on its box's filter", takeOnFilter},
    {"waiting for its robot's streams", takeOrder},
};

/// Starts the robot, reports whether it runs, reaps until it ends and
/// reports how; its end ends the box.
[[noreturn]] void runRobot(Init* init) {
  int report = init->report;
  int failed[2];
  if (pipe2(failed, O_CLOEXEC) != 0) failBox(report, "making a pipe");
  RobotExec exec;
  prepareExec(init->argv, init->environment, &exec);
  Confinement confinement = makeConfinement();
  const BoxPlan& plan = init->plan;
  const BoxBounds& bounds = init->bounds;
  const BoxGroups& groups = init->groups;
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
  ssize_t got = retryInterrupted([&] { return read(failed[0], what, sizeof what); });
  close(failed[0]);
  if (got == sizeof what) {
    auto kind = static_cast<BoxReportKind>(what[0]);
    sendReport(report, kind, what[1],
               kind == BoxReportKind::NoBox ? "setting its bounds and its filter" : "");
    _exit(127);
  }
  sendReport(report, BoxReportKind::Started, 0, "");
  for (;;) {
    int status = 0;
    pid_t ended = retryInterrupted([&] { return waitpid(-1, &status, 0); });
    if (ended < 0) _exit(127);
    if (ended == robot) {
      sendReport(report, BoxReportKind::Ended, status, "", anyLeft() ? 1 : 0);
      sched_setaffinity(0, sizeof init->madeOn, &init->madeOn);
      _exit(0);  // and with it every process still in the box
    }
  }
}

/// The box's first process: takes its steps in order, or reports the one
/// that failed and ends; then runs the robot.
[[noreturn]] void runInit(Init* init) {
  for (const InitStep& step : kInitSteps) {
    if (!step.run(init))
      failBox(init->report, init->failure.empty() ? step.name : init->failure.c_str());
  }
  runRobot(init);
}

/// In the maker: writes the init's id maps where `mapping` (root's, in a
/// user namespace of the box's own) and lets it go on `order`. False, with
/// `error` set and the init killed (and reaped, if it is ours), if it
/// cannot.
bool letBoxGo(pid_t pid, int order, bool mapping, std::string* error) {
  uid_t uid = geteuid();
  bool mapped =
      !mapping || uid != 0 || writeMaps("/proc/" + std::to_string(pid), uid, getegid(), error);
  if (mapped) {
    char byte = 1;
    mapped = send(order, &byte, 1, MSG_NOSIGNAL) == 1;
    if (!mapped) *error = std::string("cannot box the robot: its init is gone: ") + strerror(errno);
  }
  if (!mapped) {
    kill(pid, SIGKILL);
    reap(pid, nullptr);  // ECHILD where it is not ours
  }
  return mapped;
}

}  // namespace

bool makeSpareBox(const BoxPlan& plan, const std::vector<std::string>& argv,
                  const BoxBounds& bounds, BoxGroups* groups, InitBirth birth, SpareBox* spare,
                  std::string* error) {
  Fd reportsIn, reportsOut, orderOurs, orderInits;
  if (!makePipe(&reportsIn, &reportsOut) || !makeSocketPair(&orderOurs, &orderInits)) {
    int code = errno;
    *error = std::string("cannot make pipes: ") + strerror(code);
    errno = code;
    return false;
  }
  uid_t uid = geteuid();
  gid_t gid = getegid();
  // A network namespace of its own where its robot has a loopback, or it
  // is made alone; a seat's boxes share their seat's, one box at a time.
  // A seat's box is made in its seat's user namespace, which is mapped and
  // limited once; a box made alone has one of its own.
  bool seated = birth == InitBirth::Sibling;
  bool ownNetwork = plan.ownNetwork || !seated;
  int flags = (seated ? kNamespaces & ~CLONE_NEWUSER : kNamespaces) |
              (ownNetwork ? CLONE_NEWNET : 0) | (seated ? CLONE_PARENT : 0);
  pid_t pid = cloneInto(flags);
  if (pid == 0) {
    keepOnlyDescriptors({reportsOut.get(), orderInits.get()});
    Init init{plan,   argv, bounds, *groups, reportsOut.get(), orderInits.get(), uid, gid, uid == 0,
              seated, {},   {},     {}};
    runInit(&init);
  }
  if (pid < 0) {
    *error = cannotClone(errno);
    return false;
  }
  reportsOut.reset();
  orderInits.reset();
  if (birth == InitBirth::Child) joinGroups(groups, pid);
  if (!letBoxGo(pid, orderOurs.get(), !seated, error)) return false;
  spare->init = pid;
  spare->order = std::move(orderOurs);
  spare->reports = std::move(reportsIn);
  return true;
}

bool startSpare(SpareBox* spare, const cpu_set_t& cpus, const std::vector<std::string>& environment,
                const int* streams) {
  bool sent = sendWithFds(spare->order.get(), boxOrder(cpus, environment), streams, 3);
  spare->order.reset();
  return sent;
}

pid_t startBox(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
               const int* streams, Fd* reports, BoxGroups* groups, std::string* error) {
  *groups = makeGroups(bounds);
  SpareBox spare;
  if (!makeSpareBox(plan, argv, bounds, groups, InitBirth::Child, &spare, error)) {
    int code = errno;
    removeGroups(groups);
    errno = code;
    return -1;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  startSpare(&spare, cpus, plan.environment, streams);  // a box gone tells why in its reports
  *reports = std::move(spare.reports);
  return spare.init;
}

bool writeIdMaps(const std::string& proc, uid_t uid, gid_t gid, std::string* error) {
  return writeMaps(proc, uid, gid, error);
}

std::vector<std::string> initSteps() {
  std::vector<std::string> names;
  for (const InitStep& step : kInitSteps) names.push_back(step.name);
  return names;
}

std::string cannotClone(int code) {
  return std::string("cannot box the robot: ") + strerror(code) +
         " (run with --no-box to play robots you trust unboxed)";
}

bool boxesWork(std::string* error) {
  pid_t pid = cloneInto(kNamespaces);
  if (pid == 0) _exit(0);
  if (pid > 0) {
    int status = 0;
    reap(pid, &status);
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
