#pragma once
// sparring's exit statuses, each named in one place: what a battle, a
// league, a check or the command line ends with.

#include <signal.h>

namespace sparring {

constexpr int kExitDone = 0;    ///< played (or printed), and nothing was wrong
constexpr int kExitFailed = 1;  ///< it could not be played, or failed (a check, --strict)
constexpr int kExitUsage = 2;   ///< the command line was wrong

/// The status of a run stopped by `signal`, as a shell gives it (SIGINT: 130).
constexpr int exitForSignal(int signal) { return 128 + signal; }

/// Whether `status` is that of a run stopped by SIGINT or SIGTERM.
constexpr bool stoppedBySignal(int status) {
  return status == exitForSignal(SIGINT) || status == exitForSignal(SIGTERM);
}

}  // namespace sparring
