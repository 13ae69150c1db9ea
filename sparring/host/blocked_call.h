#pragma once
// The system call a sleeping thread is blocked in, as the kernel shows it in
// /proc/PID/task/TID/syscall, and how that call sleeps: on a timer or not,
// for how long, and whether it reads a descriptor. The kernel writes the
// file only for a thread that stayed off its CPU while it was read, so a
// call read there is proof that the thread was asleep in it; it shows
// "running" otherwise. Only those who may trace the thread may read it.
//
// The numbers and arguments are those of x86-64 and arm64; on other
// machines every call counts as a sleep without a timer.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sparring {

struct BlockedCall {
  enum class State { Running, InCall, NotInCall };
  State state = State::Running;
  long number = -1;
  uint64_t args[6] = {};
};

/// Reads the text of a syscall file; false if it is none. Of the call's
/// arguments only the first `args` are read (the rest left 0).
bool parseBlockedCall(const char* text, BlockedCall* call, int args = 6);

/// How a thread blocked in a call sleeps.
struct Sleep {
  bool timed = false;       ///< it has a timeout
  long long leftNs = -1;    ///< for a timed sleep, at most this long is left; -1 if unknown
  int readsFd = -1;         ///< a read of one descriptor: that descriptor
  bool watchesFds = false;  ///< a poll, select or epoll wait without a timeout
};

/// The memory of the sleeping process: `size` bytes at `address` into
/// `into`; false if they cannot be read.
using ReadMemory = std::function<bool(uint64_t address, void* into, size_t size)>;

/// How `call` sleeps. Timeouts given by address are read through `memory`;
/// absolute ones are measured against the clocks now.
Sleep sleepOf(const BlockedCall& call, const ReadMemory& memory);

}  // namespace sparring
