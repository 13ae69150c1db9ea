// Messages with descriptors in them, sent and received.
#include "sparring/box/fd_passing.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include "sparring/common/interrupted.h"

namespace sparring {

bool sendWithFds(int socket, const std::string& text, const int* fds, int count) {
  // `count` must not exceed kMostPassedFds, the number of descriptors this buffer has room for.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostPassedFds)] = {};
  iovec io = {const_cast<char*>(text.data()), text.size()};
  msghdr message = {};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  if (count > 0) {
    message.msg_control = control;
    // The length is set before CMSG_FIRSTHDR, which gives null when there is no room for a header.
    // CMSG_SPACE counts the padding after the data and CMSG_LEN does not: with one descriptor on a
    // 64-bit machine, 24 bytes against 20.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<size_t>(count));
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<size_t>(count));
    memcpy(CMSG_DATA(rights), fds, sizeof(int) * static_cast<size_t>(count));
  }
  // MSG_NOSIGNAL turns a closed other end into an EPIPE error, where SIGPIPE could end the
  // process.
  ssize_t sent = retryInterrupted([&] { return sendmsg(socket, &message, MSG_NOSIGNAL); });
  return sent == static_cast<ssize_t>(text.size());
}

bool receiveWithFds(int socket, std::string* text, int* fds, int* count) {
  *count = 0;
  // MSG_PEEK leaves the record queued and MSG_TRUNC gives its full length, so `text` can be sized
  // first. A size of 0 reads as the end, which is why a message needs a byte.
  ssize_t size = retryInterrupted([&] { return recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC); });
  if (size <= 0) return false;
  text->assign(static_cast<size_t>(size), '\0');
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostPassedFds)];
  iovec io = {text->data(), text->size()};
  msghdr message = {};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = retryInterrupted([&] { return recvmsg(socket, &message, MSG_CMSG_CLOEXEC); });
  if (got <= 0) return false;
  for (cmsghdr* each = CMSG_FIRSTHDR(&message); each != nullptr;
       each = CMSG_NXTHDR(&message, each)) {
    if (each->cmsg_level != SOL_SOCKET || each->cmsg_type != SCM_RIGHTS) continue;
    // The header's length is taken off before dividing: 24 bytes less 16 leaves 8, two
    // descriptors.
    int n = static_cast<int>((each->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    if (n > kMostPassedFds - *count) n = kMostPassedFds - *count;
    memcpy(fds + *count, CMSG_DATA(each), sizeof(int) * static_cast<size_t>(n));
    *count += n;
  }
  return got == size && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

}  // namespace sparring
