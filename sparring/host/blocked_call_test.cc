// The calls a sleeping thread is in, read as the kernel shows them.
#include "sparring/host/blocked_call.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace sparring {
namespace {

// Feeds lines of syscall-file text to the parser, then the parsed calls to `sleepOf`, and checks
// what comes out. The first test covers the text alone: the three states, the arguments and
// malformed input. The second, built only on x86-64 because its call numbers are that machine's,
// walks a table. Each row's text is parsed, its timeout is placed in a simulated memory, and the
// resulting sleep is compared with the row's expectations.
TEST(BlockedCall, ReadsTheKernelsText) {
  BlockedCall call;
  ASSERT_TRUE(parseBlockedCall("running\n", &call));
  EXPECT_EQ(call.state, BlockedCall::State::Running);
  // In no call, the kernel writes -1 and then just the stack pointer and program counter, so no
  // arguments follow.
  ASSERT_TRUE(parseBlockedCall("-1 0x7ffc3e6ffc38 0x7ff13e8702ad\n", &call));
  EXPECT_EQ(call.state, BlockedCall::State::NotInCall);
  ASSERT_TRUE(parseBlockedCall(
      "202 0x7f01f8014cc8 0x89 0x0 0x7f01fdfb6d00 0x0 0xffffffff 0x7f01fdfb6c70 0x7f01ff8f8d36\n",
      &call));
  EXPECT_EQ(call.state, BlockedCall::State::InCall);
  EXPECT_EQ(call.number, 202);
  EXPECT_EQ(call.args[0], 0x7f01f8014cc8u);
  EXPECT_EQ(call.args[1], 0x89u);
  EXPECT_EQ(call.args[3], 0x7f01fdfb6d00u);
  EXPECT_EQ(call.args[5], 0xffffffffu);
  // Asked for its first argument alone, as the look at a reader is.
  ASSERT_TRUE(
      parseBlockedCall("0 0x3 0x7ffd1c0c5f40 0x10000 0x0 0x0 0x0 0x7ffd1c0c5e58\n", &call, 1));
  EXPECT_EQ(call.state, BlockedCall::State::InCall);
  EXPECT_EQ(call.number, 0);
  EXPECT_EQ(call.args[0], 3u);
  // The text has 0x7ffd1c0c5f40 here and the reused `call` still held 0x89 from the parse before,
  // so 0 shows that arguments not asked for are cleared.
  EXPECT_EQ(call.args[1], 0u);
  // Among these are a minus parted from its digit, a call with two arguments instead of six, and
  // an eleven-digit number whose arguments are otherwise complete.
  for (const char* wrong :
       {"", "x", "-", "- 1", "0 0x1 0x2\n", "12345678901 0x0 0x0 0x0 0x0 0x0 0x0"}) {
    EXPECT_FALSE(parseBlockedCall(wrong, &call)) << wrong;
  }
}

#if defined(__x86_64__)

long long now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/// A sleeper's memory: a timespec or timeval at one address.
struct Memory {
  // Keyed by the exact start address, in 64-bit words: seconds first, then nanoseconds or
  // microseconds.
  std::map<uint64_t, std::vector<int64_t>> values;
  // The function returned holds `this`, so it must not outlive the Memory, and it sees later
  // changes to `values`.
  ReadMemory reader() const {
    return [this](uint64_t address, void* into, size_t size) {
      auto found = values.find(address);
      // Two words serve a read of up to 16 bytes; a longer one, or one at an address not stored,
      // fails as unreadable memory would.
      if (found == values.end() || found->second.size() * 8 < size) return false;
      memcpy(into, found->second.data(), size);
      return true;
    };
  }
};

// 3 ms becomes {0, 3000000}, and 10.5 s becomes {10, 500000000}.
std::vector<int64_t> timespecOf(long long ns) { return {ns / 1000000000LL, ns % 1000000000LL}; }

/// The calls of x86-64 that robots and their runtimes sleep in, as the
/// kernel shows them: whether each is on a timer, how long it has left,
/// and whether it may be the wait for input.
TEST(BlockedCall, TellsTimersFromWaits) {
  // The texts spell this address out as 0x7f0000001000, so the two must change together. The
  // unreadable case points to 0x7f0000002000, where nothing is ever stored.
  const uint64_t kAt = 0x7f0000001000;
  const long long kInMs = 1000000;
  Memory memory;
  // Deadlines are computed as the table is built, before any case runs. By its turn, a wait until
  // 10 s from now has a little less left, hence 9 to 10 s is accepted; the 0.5 ms one may have run
  // out, hence its least is 0.
  const struct {
    const char* what;
    std::string text;
    std::vector<int64_t> value;  ///< at kAt, if anything
    bool timed;
    // Relative timeouts do not shrink as the test runs, so both bounds are equal there.
    long long leastLeft, mostLeft;  ///< -1, -1: not known
    int readsFd;
    bool watchesFds;
  } cases[] = {
      {"read of the input", "0 0x0 0x7ffd 0x2000 0x0 0x0 0x0", {}, false, -1, -1, 0, false},
      {"readv of fd 3", "19 0x3 0x7ffd 0x2 0x0 0x0 0x0", {}, false, -1, -1, 3, false},
      {"wait4", "61 0xffffffff 0x7ffd 0x0 0x0 0x0 0x0", {}, false, -1, -1, -1, false},
      {"poll for ever", "7 0x7ffd 0x1 0xffffffff 0x0 0x0 0x0", {}, false, -1, -1, -1, true},
      {"poll for 5 ms", "7 0x7ffd 0x1 0x5 0x0 0x0 0x0", {}, true, 5 * kInMs, 5 * kInMs, -1, false},
      {"epoll_wait for ever", "232 0x3 0x7ffd 0x400 0xffffffff 0x0 0x0", {}, false, -1, -1, -1, true},
      {"epoll_pwait for 1 s", "281 0x3 0x7ffd 0x400 0x3e8 0x0 0x8", {}, true, 1000 * kInMs,
       1000 * kInMs, -1, false},
      {"select for ever", "23 0x1 0x7ffd 0x0 0x0 0x0 0x0", {}, false, -1, -1, -1, true},
      {"select for 200 us", "23 0x1 0x7ffd 0x0 0x0 0x7f0000001000 0x0", {0, 200}, true, 200000,
       200000, -1, false},
      {"ppoll for 3 ms", "271 0x7ffd 0x1 0x7f0000001000 0x0 0x8 0x0", timespecOf(3 * kInMs), true,
       3 * kInMs, 3 * kInMs, -1, false},
      {"nanosleep of 1 ms", "35 0x7f0000001000 0x0 0x0 0x0 0x0 0x0", timespecOf(kInMs), true, kInMs, kInMs,
       -1, false},
      {"clock_nanosleep of 50 ms", "230 0x1 0x0 0x7f0000001000 0x0 0x0 0x0", timespecOf(50 * kInMs), true,
       50 * kInMs, 50 * kInMs, -1, false},
      {"clock_nanosleep until 10 s from now",
       "230 0x1 0x1 0x7f0000001000 0x0 0x0 0x0", timespecOf(now(CLOCK_MONOTONIC) + 10000 * kInMs), true,
       9000 * kInMs, 10000 * kInMs, -1, false},
      {"clock_nanosleep until a time gone", "230 0x1 0x1 0x7f0000001000 0x0 0x0 0x0",
       timespecOf(now(CLOCK_MONOTONIC) - kInMs), true, 0, 0, -1, false},
      // The JVM's threads: a queue's take, its monitors' timed waits.
      {"futex wait, no timeout", "202 0x7f01 0x189 0x0 0x0 0x0 0xffffffff", {}, false, -1, -1, -1,
       false},
      {"futex bitset wait until 0.5 ms from now", "202 0x7f01 0x89 0x0 0x7f0000001000 0x0 0xffffffff",
       timespecOf(now(CLOCK_MONOTONIC) + kInMs / 2), true, 0, kInMs / 2, -1, false},
      {"futex realtime bitset wait until 30 s from now",
       "202 0x7f01 0x189 0x0 0x7f0000001000 0x0 0xffffffff",
       timespecOf(now(CLOCK_REALTIME) + 30000 * kInMs), true, 29000 * kInMs, 30000 * kInMs, -1, false},
      {"futex wait of 1 ms, relative", "202 0x7f01 0x80 0x0 0x7f0000001000 0x0 0x0", timespecOf(kInMs),
       true, kInMs, kInMs, -1, false},
      {"futex wake", "202 0x7f01 0x81 0x1 0x0 0x0 0x0", {}, false, -1, -1, -1, false},
      // A timer it cannot be told how long: on a timer all the same.
      {"nanosleep, memory unreadable", "35 0x7f0000002000 0x0 0x0 0x0 0x0 0x0", {}, true, -1, -1,
       -1, false},
      {"clock_nanosleep on another process's clock", "230 0xfffffffe 0x1 0x7f0000001000 0x0 0x0 0x0",
       timespecOf(kInMs), true, -1, -1, -1, false},
      {"a timespec that is none", "35 0x7f0000001000 0x0 0x0 0x0 0x0 0x0", {0, 2000000000}, true,
       -1, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise a row without a value would find the timeout of an earlier row.
    memory.values.clear();
    if (!c.value.empty()) memory.values[kAt] = c.value;
    BlockedCall call;
    // These texts end after the sixth argument, without stack pointer and program counter, so the
    // parser must accept that too.
    ASSERT_TRUE(parseBlockedCall(c.text.c_str(), &call));
    Sleep sleep = sleepOf(call, memory.reader());
    EXPECT_EQ(sleep.timed, c.timed);
    // Covers sleeps without a timer and timers of unknown length alike; `timed` tells them apart.
    if (c.leastLeft < 0) {
      EXPECT_EQ(sleep.leftNs, -1);
    } else {
      EXPECT_GE(sleep.leftNs, c.leastLeft);
      EXPECT_LE(sleep.leftNs, c.mostLeft);
    }
    // Descriptor 0 is a real answer, so "no single descriptor" has to be -1.
    EXPECT_EQ(sleep.readsFd, c.readsFd);
    EXPECT_EQ(sleep.watchesFds, c.watchesFds);
  }
}

#endif

}  // namespace
}  // namespace sparring
