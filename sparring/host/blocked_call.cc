// Reading a thread's blocked system call and the timer it sleeps on.
#include "sparring/host/blocked_call.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace sparring {

namespace {

/// What a call's arguments say of its sleep.
enum class Timeout {
  None,              ///< blocks without one
  Milliseconds,      ///< an int of milliseconds; negative: none
  RelativeTimespec,  ///< the address of a timespec, from now; 0: none
  RelativeVal,       ///< the address of a timeval, from now; 0: none
  AbsoluteTimespec,  ///< the address of a timespec on a clock; 0: none
  Always,            ///< the address of a timespec it always has
  Futex,             ///< as its operation says
};

struct CallShape {
  long number;
  Timeout timeout;
  int timeoutArg;  ///< which argument holds the timeout
  bool readsFd;    ///< a read of the descriptor in its first argument
  bool watchesFds;
};

#if defined(__x86_64__)
constexpr CallShape kCalls[] = {
    {0, Timeout::None, 0, true, false},                 // read
    {17, Timeout::None, 0, true, false},                // pread64
    {19, Timeout::None, 0, true, false},                // readv
    {295, Timeout::None, 0, true, false},               // preadv
    {327, Timeout::None, 0, true, false},               // preadv2
    {7, Timeout::Milliseconds, 2, false, true},         // poll
    {232, Timeout::Milliseconds, 3, false, true},       // epoll_wait
    {281, Timeout::Milliseconds, 3, false, true},       // epoll_pwait
    {441, Timeout::RelativeTimespec, 3, false, true},   // epoll_pwait2
    {23, Timeout::RelativeVal, 4, false, true},         // select
    {270, Timeout::RelativeTimespec, 4, false, true},   // pselect6
    {271, Timeout::RelativeTimespec, 2, false, true},   // ppoll
    {35, Timeout::Always, 0, false, false},             // nanosleep
    {230, Timeout::Always, 2, false, false},            // clock_nanosleep
    {202, Timeout::Futex, 3, false, false},             // futex
    {449, Timeout::AbsoluteTimespec, 3, false, false},  // futex_waitv
    {128, Timeout::RelativeTimespec, 2, false, false},  // rt_sigtimedwait
    {208, Timeout::RelativeTimespec, 4, false, false},  // io_getevents
    {220, Timeout::RelativeTimespec, 3, false, false},  // semtimedop
};
constexpr long kClockNanosleep = 230, kFutexWaitv = 449;
#elif defined(__aarch64__)
constexpr CallShape kCalls[] = {
    {63, Timeout::None, 0, true, false},                // read
    {67, Timeout::None, 0, true, false},                // pread64
    {65, Timeout::None, 0, true, false},                // readv
    {69, Timeout::None, 0, true, false},                // preadv
    {286, Timeout::None, 0, true, false},               // preadv2
    {22, Timeout::Milliseconds, 3, false, true},        // epoll_pwait
    {441, Timeout::RelativeTimespec, 3, false, true},   // epoll_pwait2
    {72, Timeout::RelativeTimespec, 4, false, true},    // pselect6
    {73, Timeout::RelativeTimespec, 2, false, true},    // ppoll
    {101, Timeout::Always, 0, false, false},            // nanosleep
    {115, Timeout::Always, 2, false, false},            // clock_nanosleep
    {98, Timeout::Futex, 3, false, false},              // futex
    {449, Timeout::AbsoluteTimespec, 3, false, false},  // futex_waitv
    {137, Timeout::RelativeTimespec, 2, false, false},  // rt_sigtimedwait
    {4, Timeout::RelativeTimespec, 4, false, false},    // io_getevents
    {192, Timeout::RelativeTimespec, 3, false, false},  // semtimedop
};
constexpr long kClockNanosleep = 115, kFutexWaitv = 449;
#else
constexpr CallShape kCalls[] = {{-2, Timeout::None, 0, false, false}};
constexpr long kClockNanosleep = -2, kFutexWaitv = -2;
#endif

/// A timespec of the sleeper's, in ns; false if it cannot be read or is
/// no time at all.
bool readTimespec(const ReadMemory& memory, uint64_t address, long long* ns) {
  struct {
    int64_t seconds, nanoseconds;
  } timeout;
  if (address == 0 || !memory(address, &timeout, sizeof timeout)) return false;
  if (timeout.seconds < 0 || timeout.nanoseconds < 0 || timeout.nanoseconds >= 1000000000) {
    return false;
  }
  if (timeout.seconds > 1000000000LL * 9) return false;  // past any sum we make of it
  *ns = timeout.seconds * 1000000000LL + timeout.nanoseconds;
  return true;
}

bool readVal(const ReadMemory& memory, uint64_t address, long long* ns) {
  struct {
    int64_t seconds, microseconds;
  } value;
  if (address == 0 || !memory(address, &value, sizeof value)) return false;
  if (value.seconds < 0 || value.microseconds < 0 || value.microseconds >= 1000000) return false;
  if (value.seconds > 1000000000LL * 9) return false;
  *ns = value.seconds * 1000000000LL + value.microseconds * 1000;
  return true;
}

/// The time left until an absolute timeout on `clock`, at least 0; -1 for
/// a clock we cannot read (only the system's clocks are ours to read).
long long leftUntil(long long when, clockid_t clock) {
  if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC && clock != CLOCK_BOOTTIME &&
      clock != CLOCK_TAI) {
    return -1;
  }
  timespec now;
  if (clock_gettime(clock, &now) != 0) return -1;
  long long left = when - (now.tv_sec * 1000000000LL + now.tv_nsec);
  return left > 0 ? left : 0;
}

/// A futex operation's sleep: its timeout is relative for FUTEX_WAIT and
/// absolute for the others that wait; those that do not wait do not sleep
/// in the futex at all.
void futexSleep(const BlockedCall& call, const ReadMemory& memory, Sleep* sleep) {
  constexpr uint64_t kPrivate = 128, kRealtime = 256;
  constexpr uint64_t kWait = 0, kLockPi = 6, kWaitBitset = 9, kWaitRequeuePi = 11, kLockPi2 = 13;
  uint64_t op = call.args[1], command = op & ~(kPrivate | kRealtime);
  uint64_t address = call.args[3];
  if (command != kWait && command != kLockPi && command != kWaitBitset &&
      command != kWaitRequeuePi && command != kLockPi2) {
    return;
  }
  if (address == 0) return;
  sleep->timed = true;
  long long ns = 0;
  if (!readTimespec(memory, address, &ns)) return;
  if (command == kWait) {
    sleep->leftNs = ns;
  } else {
    bool realtime = command == kLockPi || (op & kRealtime) != 0;
    sleep->leftNs = leftUntil(ns, realtime ? CLOCK_REALTIME : CLOCK_MONOTONIC);
  }
}

/// A number in hexadecimal after blanks, as the kernel writes one ("0x7ffd"),
/// read as strtoull reads it in base 16; where it ends, or nullptr if
/// there is none.
const char* readHex(const char* at, uint64_t* value) {
  static constexpr auto kDigit = [] {
    std::array<int8_t, 256> digits{};
    for (int c = 0; c < 256; ++c) {
      digits[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                  : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                  : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                         : -1;
    }
    return digits;
  }();
  auto digit = [](char c) { return kDigit[static_cast<unsigned char>(c)]; };
  while (*at == ' ' || *at == '\t' || *at == '\n') ++at;
  if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && digit(at[2]) >= 0) at += 2;
  if (digit(*at) < 0) return nullptr;
  uint64_t number = 0;
  for (int8_t d; (d = digit(*at)) >= 0; ++at) number = number * 16 + static_cast<uint64_t>(d);
  *value = number;
  return at;
}

}  // namespace

bool parseBlockedCall(const char* text, BlockedCall* call, int args) {
  *call = BlockedCall{};
  if (strncmp(text, "running", 7) == 0) return true;
  // The call's number, as the kernel writes it ("202", "-1"): a few digits.
  const char* end = text + (*text == '-');
  long number = 0;
  for (int digits = 0; *end >= '0' && *end <= '9'; ++end) {
    if (++digits > 9) return false;
    number = number * 10 + (*end - '0');
  }
  if (end == text + (*text == '-')) return false;
  if (*text == '-') number = -number;
  call->number = number;
  if (number < 0) {
    call->state = BlockedCall::State::NotInCall;
    return true;
  }
  const char* at = end;
  for (int arg = 0; arg < std::min(args, 6); ++arg) {
    at = readHex(at, &call->args[arg]);
    if (at == nullptr) return false;
  }
  call->state = BlockedCall::State::InCall;
  return true;
}

Sleep sleepOf(const BlockedCall& call, const ReadMemory& memory) {
  Sleep sleep;
  if (call.state != BlockedCall::State::InCall) return sleep;
  const CallShape* shape = nullptr;
  for (const CallShape& known : kCalls) {
    if (known.number == call.number) shape = &known;
  }
  if (shape == nullptr) return sleep;  // a sleep without a timer
  if (shape->readsFd) sleep.readsFd = static_cast<int>(call.args[0]);
  uint64_t arg = call.args[shape->timeoutArg];
  long long ns = 0;
  switch (shape->timeout) {
    case Timeout::None:
      break;
    case Timeout::Milliseconds: {
      int ms = static_cast<int>(static_cast<uint32_t>(arg));
      if (ms >= 0) {
        sleep.timed = true;
        sleep.leftNs = ms * 1000000LL;
      }
      break;
    }
    case Timeout::RelativeTimespec:
    case Timeout::RelativeVal:
      if (arg == 0) break;
      sleep.timed = true;
      if (shape->timeout == Timeout::RelativeTimespec ? readTimespec(memory, arg, &ns)
                                                      : readVal(memory, arg, &ns)) {
        sleep.leftNs = ns;
      }
      break;
    case Timeout::Always:
      sleep.timed = true;
      if (!readTimespec(memory, arg, &ns)) break;
      if (call.number == kClockNanosleep && (call.args[1] & 1) != 0) {  // TIMER_ABSTIME
        sleep.leftNs = leftUntil(ns, static_cast<clockid_t>(call.args[0]));
      } else {
        sleep.leftNs = ns;
      }
      break;
    case Timeout::AbsoluteTimespec:
      if (arg == 0) break;
      sleep.timed = true;
      if (readTimespec(memory, arg, &ns)) {
        clockid_t clock =
            call.number == kFutexWaitv ? static_cast<clockid_t>(call.args[4]) : CLOCK_REALTIME;
        sleep.leftNs = leftUntil(ns, clock);
      }
      break;
    case Timeout::Futex:
      futexSleep(call, memory, &sleep);
      break;
  }
  // A wait on descriptors with a timeout is a sleep on a timer; without
  // one it may be the wait for input.
  sleep.watchesFds = shape->watchesFds && !sleep.timed;
  return sleep;
}

}  // namespace sparring
