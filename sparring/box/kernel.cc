// A box's limits on the kernel's per-user counts, and its masked files.
#include "sparring/box/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sparring/common/files.h"

namespace sparring {

const std::vector<std::pair<const char*, int>>& boxNamespaceLimits() {
  static const std::vector<std::pair<const char*, int>> limits = {
      {"max_user_namespaces", 0},    {"max_pid_namespaces", 0},  {"max_net_namespaces", 0},
      {"max_mnt_namespaces", 0},     {"max_ipc_namespaces", 0},  {"max_uts_namespaces", 0},
      {"max_cgroup_namespaces", 0},  {"max_time_namespaces", 0}, {"max_inotify_instances", 8},
      {"max_inotify_watches", 1024}, {"max_fanotify_groups", 0}, {"max_fanotify_marks", 0},
  };
  return limits;
}

bool limitNamespaceCounts(const std::string& proc, bool forSeat) {
  for (const auto& [name, value] : boxNamespaceLimits()) {
    bool madeByResident = std::string(name).find("_namespaces") != std::string::npos &&
                          std::string(name) != "max_user_namespaces" &&
                          std::string(name) != "max_time_namespaces";
    if (forSeat && madeByResident) continue;
    std::string path = proc + "/sys/user/" + name;
    if (access(path.c_str(), F_OK) != 0) continue;  // a kernel without it
    if (!writeInto(path, std::to_string(value))) return false;
  }
  return true;
}

std::vector<FileMask> fileMasks(int cpus) {
  // Counts of nothing: a runtime that parses them finds its CPUs, idle.
  std::string stat = "cpu  0 0 0 0 0 0 0 0 0 0\n";
  for (int cpu = 0; cpu < cpus; ++cpu)
    stat += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 0 0 0 0\n";
  stat += "intr 0\nctxt 0\nbtime 0\nprocesses 0\nprocs_running 1\nprocs_blocked 0\nsoftirq 0\n";
  return {
      {"proc/stat", stat},
      {"proc/loadavg", "0.00 0.00 0.00 1/1 1\n"},
      {"proc/uptime", "0.00 0.00\n"},
      {"proc/interrupts", ""},
      {"proc/softirqs", ""},
      {"proc/schedstat", ""},
      {"proc/diskstats", ""},
      {"proc/vmstat", ""},
      {"proc/pressure", "", true},
      {"etc/hostname", "robot\n"},
  };
}

namespace {

/// The name of the copy of `mask` in its store.
std::string copyOf(const std::string& store, const FileMask& mask) {
  std::string name = mask.path;
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return store + "/" + name;
}

}  // namespace

bool makeMaskStore(const std::string& store, int cpus) {
  if (mount("tmpfs", store.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
            "size=64k,nr_inodes=32,mode=0700") != 0) {
    return false;
  }
  for (const FileMask& mask : fileMasks(cpus)) {
    std::string copy = copyOf(store, mask);
    bool made = mask.folder ? mkdir(copy.c_str(), 0555) == 0
                            : writeWhole(copy, mask.text) && chmod(copy.c_str(), 0444) == 0;
    if (!made) return false;
  }
  // Only a box's init, with the privileges of its namespaces, passes
  // through to bind them; the robot never reads or writes them here.
  return chmod(store.c_str(), 0) == 0 &&
         mount(nullptr, store.c_str(), nullptr,
               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

bool maskFiles(const std::string& root, const std::string& store, const std::string& part,
               int cpus) {
  for (const FileMask& mask : fileMasks(cpus)) {
    if (std::string(mask.path).rfind(part, 0) != 0) continue;
    std::string target = root + "/" + mask.path;
    struct stat info;
    if (lstat(target.c_str(), &info) != 0) continue;  // a kernel without it
    if (mount(copyOf(store, mask).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace sparring
