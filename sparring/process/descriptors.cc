// Closing what a child is not to have.
#include "sparring/process/descriptors.h"

#include <unistd.h>

#include <algorithm>

namespace sparring {

void keepOnlyDescriptors(std::vector<int> kept) {
  std::sort(kept.begin(), kept.end());
  unsigned from = 3;
  for (int fd : kept) {
    if (fd < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(fd) > from) close_range(from, fd - 1, 0);
    from = fd + 1;
  }
  close_range(from, ~0U, 0);
}

}  // namespace sparring
