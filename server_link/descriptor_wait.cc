/*
 * Blocks in poll for one descriptor, starting over when a signal interrupts it.
 */
#include "server_link/descriptor_wait.h"

#include <errno.h>

namespace vormak {

bool waitUntilReady(int fd, short events) {
  pollfd p{fd, events, 0};
  int ready;
  do {
    ready = poll(&p, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace vormak
