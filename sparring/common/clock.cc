// The arena's monotonic clock.
#include "sparring/common/clock.h"

#include <time.h>

namespace sparring {

long long monotonicUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

}  // namespace sparring
