/*
 * Builds each command as one finished line and sends it to a string or a descriptor. The public
 * operations prepare the tail of the line and then meet in writeLine, which picks the buffer. From
 * there deliver sends the bytes and sets the failure flag.
 */
#include "server_link/command_writer.h"

#include <errno.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>

#include "server_link/descriptor_wait.h"

namespace vormak {

namespace {

/// Puts `head`, `tail` and a line feed into `line`, which has room for them.
size_t compose(std::string_view head, std::string_view tail, char* line) {
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!head.empty()) std::memcpy(line, head.data(), head.size());
  if (!tail.empty()) std::memcpy(line + head.size(), tail.data(), tail.size());
  line[head.size() + tail.size()] = '\n';
  return head.size() + tail.size() + 1;
}

}  // namespace

void CommandWriter::writeLine(std::string_view head, std::string_view tail) {
  char line[256];  // the robot's longest line is well under this
  // 255 bytes of text still fit, as the line feed takes the last one; 256 go to the heap.
  if (head.size() + tail.size() < sizeof line) {
    deliver(line, compose(head, tail, line));
    return;
  }
  std::string heap(head.size() + tail.size() + 1, '\0');
  deliver(heap.data(), compose(head, tail, heap.data()));
}

void CommandWriter::deliver(const char* line, size_t size) {
  if (failed_) return;
  if (memory_ != nullptr) {
    memory_->append(line, size);
    return;
  }
  while (size > 0) {
    ssize_t done = ::write(fd_, line, size);
    if (done < 0 && errno == EINTR) continue;
    // A full non-blocking pipe only means "not yet".
    if (done < 0 && isNotYet(errno) && waitUntilReady(fd_, POLLOUT)) continue;
    // A failed wait also ends here, with `done` still -1.
    if (done <= 0) {
      failed_ = true;
      return;
    }
    // A pipe may take only part of a line.
    line += done;
    size -= static_cast<size_t>(done);
  }
}

void CommandWriter::writeCommand(std::string_view text) { writeLine(text, {}); }

void CommandWriter::writeCommandWithReal(std::string_view text, double value) {
  char number[kRealTextCapacity];
  writeLine(text, {number, formatReal(value, number)});
}

void CommandWriter::writeCommandWithText(std::string_view text, std::string_view more) {
  writeLine(text, more);
}

void CommandWriter::writeCommandWithIntegers(std::string_view text, int32_t first, int32_t second) {
  char numbers[24];  // room for "-2147483648 -2147483648"
  // -2147483648 takes 11 characters, so each bound suffices and at most 23 bytes are used.
  char* end = std::to_chars(numbers, numbers + 11, first).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 11, second).ptr;
  writeLine(text, {numbers, static_cast<size_t>(end - numbers)});
}

}  // namespace vormak
