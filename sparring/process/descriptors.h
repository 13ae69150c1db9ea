#pragma once
// Descriptors of ours: owned, so that each is closed on every path, and
// the ones a child keeps of its parent's.

#include <unistd.h>

#include <vector>

namespace sparring {

/// A descriptor that is closed when it goes out of scope, is reset or is
/// given another. Moved, never copied; -1 holds none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  /// Gives the descriptor up to the caller, who closes it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

/// A pipe, its ends closed on exec: false with errno set if none can be made.
bool makePipe(Fd* readEnd, Fd* writeEnd);

/// A pair of connected SOCK_SEQPACKET Unix sockets, closed on exec.
bool makeSocketPair(Fd* one, Fd* other);

/// Closes every descriptor but the three standard ones and `kept`: what a
/// process holds of its parent's other robots, battles and files stays out
/// of a child that is to have none of them.
void keepOnlyDescriptors(std::vector<int> kept);

}  // namespace sparring
