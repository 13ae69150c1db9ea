// The robot's filter, taken on by a child of the test: each call of the
// table is refused, or allowed, as its rule says.
#include "sparring/box/filter.h"

#include <errno.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace sparring {
namespace {

#if defined(__x86_64__)
/// getpid as a 32-bit program asks for it, through its own table of calls,
/// where no rule of the native table is looked at.
long getpidOf32Bits() {
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(20L) : "memory");
  if (result < 0) {
    errno = static_cast<int>(-result);
    return -1;
  }
  return result;
}
#endif

/// The errno of `call` (0 if it succeeded) in a child that took the
/// filter on, or -1 if the child could not.
int errnoUnderFilter(const std::function<long()>& call, bool ownNetwork = false) {
  int report[2];
  if (pipe(report) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    Confinement confinement = makeConfinement();
    int code = -1;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && takeOnBoxFilter(ownNetwork) &&
        takeOnConfinement(confinement)) {
      code = call() < 0 ? errno : 0;
    }
    ssize_t ignored = write(report[1], &code, sizeof code);
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  int code = -1;
  if (read(report[0], &code, sizeof code) != sizeof code) code = -1;
  close(report[0]);
  waitpid(child, nullptr, 0);
  return code;
}

TEST(BoxFilter, RefusesWhatReachesPastTheBoxAndAllowsTheRest) {
  struct rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  cpu_set_t cpus;
  sched_getaffinity(0, sizeof cpus, &cpus);
  struct Case {
    const char* what;
    std::function<long()> call;
    int error;
  } cases[] = {
    {"a key added", [] { return syscall(SYS_add_key, "user", "k", "v", 1, -4); }, ENOSYS},
    {"a keyring asked for", [] { return syscall(SYS_keyctl, 0, -4, 0); }, ENOSYS},
    {"a key requested", [] { return syscall(SYS_request_key, "user", "k", nullptr, 0); }, ENOSYS},
    {"its own CPUs set",
     [&] { return static_cast<long>(sched_setaffinity(0, sizeof cpus, &cpus)); }, EPERM},
    {"its init's limit set",
     [&] { return syscall(SYS_prlimit64, 1, RLIMIT_NOFILE, &files, nullptr); }, EPERM},
    {"its init's priority", [] { return static_cast<long>(setpriority(PRIO_PROCESS, 1, 0)); },
     EPERM},
    {"its user's priority", [] { return static_cast<long>(setpriority(PRIO_USER, 0, 19)); }, EPERM},
    {"its group's priority", [] { return static_cast<long>(setpriority(PRIO_PGRP, 0, 19)); },
     EPERM},
    {"its init's scheduling",
     [] {
       sched_param param = {};
       return static_cast<long>(sched_setscheduler(1, SCHED_OTHER, &param));
     },
     EPERM},
    {"its init's I/O priority", [] { return syscall(SYS_ioprio_set, 1, 1, 0); }, EPERM},
    {"its user's I/O priority", [] { return syscall(SYS_ioprio_set, 3, 0, 0); }, EPERM},
    // What a robot does to itself is its own.
    {"its own limits read",
     [&] { return syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &files); }, 0},
    {"its own limit set", [&] { return static_cast<long>(setrlimit(RLIMIT_NOFILE, &files)); }, 0},
    {"its own priority lowered", [] { return static_cast<long>(setpriority(PRIO_PROCESS, 0, 5)); },
     0},
    {"its own CPUs read",
     [&] { return static_cast<long>(sched_getaffinity(0, sizeof cpus, &cpus)); }, 0},
    {"its pid", [] { return static_cast<long>(getpid()); }, 0},
#if defined(__x86_64__)
    {"its pid, as a 32-bit program", getpidOf32Bits, ENOSYS},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errnoUnderFilter(c.call), c.error);
  }
}

TEST(BoxFilter, ABoxWithNoNetworkOfItsOwnMakesOnlyUnixSockets) {
  auto socketOf = [](int domain, int type) {
    return [domain, type] {
      long fd = socket(domain, type | SOCK_CLOEXEC, 0);
      if (fd >= 0) close(static_cast<int>(fd));
      return fd;
    };
  };
  auto pairOf = [] {
    int fds[2];
    long made = socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    if (made == 0) {
      close(fds[0]);
      close(fds[1]);
    }
    return made;
  };
  const struct {
    const char* what;
    std::function<long()> call;
    int withNone, withItsOwn;  ///< the errno in a box with no network, and with its own
  } cases[] = {
      {"a TCP socket", socketOf(AF_INET, SOCK_STREAM), EACCES, 0},
      {"a UDP socket of IPv6", socketOf(AF_INET6, SOCK_DGRAM), EACCES, 0},
      {"a netlink socket", socketOf(AF_NETLINK, SOCK_RAW), EACCES, 0},
      {"a Unix socket", socketOf(AF_UNIX, SOCK_STREAM), 0, 0},
      {"a pair of Unix sockets", pairOf, 0, 0},
      {"an io_uring", [] { return syscall(SYS_io_uring_setup, 1, nullptr); }, ENOSYS, EFAULT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errnoUnderFilter(c.call, false), c.withNone);
    EXPECT_EQ(errnoUnderFilter(c.call, true), c.withItsOwn);
  }
}

}  // namespace
}  // namespace sparring
