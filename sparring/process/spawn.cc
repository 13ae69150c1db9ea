// A child started as vfork starts one, on a stack of its own.
#include "sparring/process/spawn.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sparring {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kShared = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kShared = false;
#else
constexpr bool kShared = true;
#endif
#else
constexpr bool kShared = true;
#endif

/// Room for the calls before the exec; execvpe builds its paths on it.
constexpr size_t kStackBytes = 256 * 1024;

int runInChild(void* run) {
  (*static_cast<const std::function<void()>*>(run))();
  _exit(127);
}

}  // namespace

pid_t spawnChild(const std::function<void()>& run) {
  if (!kShared) {
    pid_t pid = fork();
    if (pid == 0) runInChild(const_cast<std::function<void()>*>(&run));
    return pid;
  }
  void* stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  pid_t pid = clone(runInChild, static_cast<char*>(stack) + kStackBytes,
                    CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<std::function<void()>*>(&run));
  int code = errno;
  munmap(stack, kStackBytes);
  errno = code;
  return pid;
}

}  // namespace sparring
