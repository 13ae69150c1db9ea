// Descriptors owned, made in pairs, and closed where a child is not to have them.
#include "sparring/process/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace sparring {

bool makePipe(Fd* readEnd, Fd* writeEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd->reset(ends[0]);
  writeEnd->reset(ends[1]);
  return true;
}

bool makeSocketPair(Fd* one, Fd* other) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  one->reset(ends[0]);
  other->reset(ends[1]);
  return true;
}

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
