#pragma once
// The one clock the arena reads for itself: monotonic, in microseconds. It
// times waits and progress, never a verdict on a robot but the backstop.

namespace sparring {

long long monotonicUs();

}  // namespace sparring
