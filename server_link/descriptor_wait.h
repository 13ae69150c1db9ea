#pragma once
// Waiting on a descriptor that said "not now". A server may hand the robot
// non-blocking pipes; a read or write that answers EAGAIN there is neither
// the end of the input nor a failed output, only a reason to wait. The wait
// follows such an answer and nothing else, so a blocking descriptor costs no
// extra system call.

#include <errno.h>
#include <poll.h>

namespace vormak {

/// True for the errno values of a non-blocking descriptor that is not ready.
inline bool isNotYet(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

/// Waits, without a deadline, until `fd` reports one of `events`, an error
/// or a hang-up; false if the wait itself fails.
bool waitUntilReady(int fd, short events);

}  // namespace vormak
