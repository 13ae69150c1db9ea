// A box's control groups: found, made, joined, read and removed.
#include "sparring/box/groups.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "sparring/common/files.h"

namespace sparring {

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

/// Where this process's group of `controller` is (v1; "" for v2's unified
/// tree), as a folder: its hierarchy's mount point and its own path in it.
std::string ownGroup(const std::string& controller) {
  std::string path;
  std::istringstream groups(readWhole("/proc/self/cgroup"));
  for (std::string line; std::getline(groups, line);) {
    size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string names = "," + line.substr(first + 1, second - first - 1) + ",";
    if (names.find("," + controller + ",") != std::string::npos) {
      path = line.substr(second + 1);
      break;
    }
  }
  if (path.empty()) return "";
  // The hierarchy's mount: its root within the hierarchy and its point.
  std::istringstream mounts(readWhole("/proc/self/mountinfo"));
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, word;
    fields >> id >> parent >> device >> root >> point;
    while (fields >> word && word != "-") {
    }
    std::string type, source, options;
    fields >> type >> source >> options;
    bool wanted = controller.empty()
                      ? type == "cgroup2"
                      : type == "cgroup" &&
                            ("," + options + ",").find("," + controller + ",") != std::string::npos;
    if (!wanted) continue;
    if (root != "/" && path.rfind(root, 0) == 0) path = path.substr(root.size());
    return point + (path == "/" ? "" : path);
  }
  return "";
}

/// Makes a group of a name not yet taken below `parent`: "sparring-", this
/// process's id and a number; "" if none can be made.
std::string makeIn(const std::string& parent) {
  if (parent.empty()) return "";
  std::string stem = parent + "/sparring-" + std::to_string(getpid()) + "-";
  for (int number = 1; number <= 1000; ++number) {
    std::string folder = stem + std::to_string(number);
    if (mkdir(folder.c_str(), 0755) == 0) return folder;
    if (errno != EEXIST) break;
  }
  return "";
}

}  // namespace

BoxGroups makeGroups(const BoxBounds& bounds, int resident) {
  BoxGroups groups;
  groups.resident = resident;
  std::string tasks = std::to_string(bounds.tasks + resident);
  long long bytes = bounds.memoryMb << 20;
  std::string memoryParent = bounds.memoryMb > 0 ? ownGroup("memory") : "";
  std::string pidsParent = ownGroup("pids");
  if (!memoryParent.empty() || !pidsParent.empty()) {
    groups.memory = makeIn(memoryParent);
    if (!groups.memory.empty() &&
        !writeInto(groups.memory + "/memory.limit_in_bytes", std::to_string(bytes))) {
      rmdir(groups.memory.c_str());
      groups.memory.clear();
    }
    if (!groups.memory.empty() && exists(groups.memory + "/memory.memsw.limit_in_bytes")) {
      writeInto(groups.memory + "/memory.memsw.limit_in_bytes", std::to_string(bytes));
    }
    // cgroup v1 counts TCP buffers apart, and only where they have a bound
    // of their own: half the box's, for the kernel lets each socket a little
    // past it. (v2 counts them with the rest.)
    if (!groups.memory.empty() && exists(groups.memory + "/memory.kmem.tcp.limit_in_bytes")) {
      writeInto(groups.memory + "/memory.kmem.tcp.limit_in_bytes", std::to_string(bytes / 2));
    }
    groups.tasks = makeIn(pidsParent);
    if (!groups.tasks.empty() && !writeInto(groups.tasks + "/pids.max", tasks)) {
      rmdir(groups.tasks.c_str());
      groups.tasks.clear();
    }
    return groups;
  }
  std::string unified = ownGroup("");
  std::string folder = makeIn(unified);
  if (folder.empty()) return groups;
  std::string controllers = readWhole(folder + "/cgroup.controllers");
  groups.unified = true;
  if (bounds.memoryMb > 0 && controllers.find("memory") != std::string::npos &&
      writeInto(folder + "/memory.max", std::to_string(bytes))) {
    writeInto(folder + "/memory.swap.max", "0");
    groups.memory = folder;
  }
  if (controllers.find("pids") != std::string::npos && writeInto(folder + "/pids.max", tasks)) {
    groups.tasks = folder;
  }
  if (groups.memory.empty() && groups.tasks.empty()) rmdir(folder.c_str());
  return groups;
}

void joinGroups(BoxGroups* groups, pid_t pid) {
  std::string text = std::to_string(pid);
  std::string joined;
  for (std::string* folder : {&groups->memory, &groups->tasks}) {
    if (folder->empty() || *folder == joined) continue;
    if (writeInto(*folder + "/cgroup.procs", text)) {
      joined = *folder;
    } else {
      rmdir(folder->c_str());
      folder->clear();
    }
  }
}

BoxEnforcement enforcementOf(const BoxGroups& groups, const BoxBounds& bounds) {
  std::string version = groups.unified ? "cgroup v2" : "cgroup v1";
  BoxEnforcement enforced;
  enforced.memory =
      groups.memory.empty() ? "RLIMIT_DATA, each process" : version + ", all its processes";
  if (bounds.memoryMb == 0) enforced.memory = "none (--memory-mb 0)";
  enforced.tasks =
      groups.tasks.empty() ? "RLIMIT_NPROC, in its user namespace" : version + " and RLIMIT_NPROC";
  enforced.files = "RLIMIT_NOFILE, each process";
  enforced.tmp = "tmpfs size";
  return enforced;
}

namespace {

/// The count of `key` in a file of lines "key count"; 0 if none.
long long countIn(const std::string& file, const std::string& key) {
  std::istringstream lines(readWhole(file));
  for (std::string name; lines >> name;) {
    long long value = 0;
    lines >> value;
    if (name == key) return value;
  }
  return 0;
}

long long oomKills(const BoxGroups& groups) {
  if (groups.memory.empty()) return 0;
  return countIn(groups.memory + (groups.unified ? "/memory.events" : "/memory.oom_control"),
                 "oom_kill");
}

long long taskMaxes(const BoxGroups& groups) {
  return groups.tasks.empty() ? 0 : countIn(groups.tasks + "/pids.events", "max");
}

}  // namespace

void countBefore(BoxGroups* groups) {
  groups->oomKillsBefore = oomKills(*groups);
  groups->taskMaxesBefore = taskMaxes(*groups);
}

BoxBound boundReached(const BoxGroups& groups) {
  if (oomKills(groups) > groups.oomKillsBefore) return BoxBound::Memory;
  if (taskMaxes(groups) > groups.taskMaxesBefore) return BoxBound::Tasks;
  return BoxBound::None;
}

int tasksIn(const BoxGroups& groups) {
  if (groups.tasks.empty()) return -1;
  std::string count = readWhole(groups.tasks + "/pids.current");
  return count.empty() ? -1 : atoi(count.c_str());
}

void removeStaleGroups() {
  for (const std::string& parent : {ownGroup("memory"), ownGroup("pids"), ownGroup("")}) {
    if (parent.empty()) continue;
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) continue;
    while (dirent* entry = readdir(dir)) {
      int pid = 0, made = 0;
      // Only ours, and only those of a sparring that is gone.
      if (sscanf(entry->d_name, "sparring-%d-%d", &pid, &made) != 2 || pid <= 0) continue;
      if (kill(pid, 0) == 0 || errno != ESRCH) continue;
      rmdir((parent + "/" + entry->d_name).c_str());  // fails, harmlessly, if not empty
    }
    closedir(dir);
  }
}

void removeGroups(BoxGroups* groups) {
  if (groups->kept) return;
  std::string removed;
  for (std::string* folder : {&groups->memory, &groups->tasks}) {
    if (folder->empty()) continue;
    // Its last processes may still be leaving the group for a moment.
    for (int tries = 0; *folder != removed && tries < 200; ++tries) {
      if (rmdir(folder->c_str()) == 0 || errno == ENOENT) break;
      usleep(500);
    }
    removed = *folder;
    folder->clear();
  }
}

}  // namespace sparring
