#pragma once
// The output side of the server link. Every operation writes one whole
// command line (its bytes and one line feed) and hands it to the operating
// system with a single write before it returns, so the server has every line
// before the robot waits for input again.
//
// The outcome of a write is never reported. A write that fails puts the
// writer into a failed state that nothing clears: every later line is
// dropped, and the robot plays on. Writing to a pipe whose reader has gone
// ends the process by the default action of SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server_link/real_format.h"

namespace vormak {

class CommandWriter {
 public:
  /// Writes to the file descriptor `fd`.
  explicit CommandWriter(int fd) : fd_(fd), memory_(nullptr) {}
  /// Appends every line to `memory` instead.
  explicit CommandWriter(std::string* memory) : fd_(-1), memory_(memory) {}

  void writeCommand(std::string_view text);
  void writeCommandWithReal(std::string_view text, double value);
  void writeCommandWithText(std::string_view text, std::string_view more);
  void writeCommandWithIntegers(std::string_view text, int32_t first, int32_t second);

  bool failed() const { return failed_; }

 private:
  /// Writes `head`, `tail` and a line feed as one line.
  void writeLine(std::string_view head, std::string_view tail);
  /// Delivers the `size` bytes of a finished line.
  void deliver(const char* line, size_t size);

  int fd_;
  std::string* memory_;
  bool failed_ = false;
};

}  // namespace vormak
