#pragma once
// System calls that a signal may interrupt, made again until one is not:
// the one place where EINTR is retried.

#include <errno.h>

namespace sparring {

/// Calls `call` again while it fails with EINTR; its last result.
template <typename Call>
auto retryInterrupted(Call&& call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace sparring
