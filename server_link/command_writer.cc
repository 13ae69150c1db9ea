#include "server_link/command_writer.h"

#include <errno.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>

namespace vormak {

size_t formatReal(double value, char* out) {
  auto result = std::to_chars(out, out + kRealTextCapacity, value, std::chars_format::general, 6);
  return static_cast<size_t>(result.ptr - out);
}

namespace {

/// A line under construction on the stack; the robot's longest line is well
/// under its size, and a longer one goes to the heap.
class LineBuilder {
 public:
  void append(std::string_view bytes) {
    if (heap_.empty() && size_ + bytes.size() <= sizeof stack_) {
      std::memcpy(stack_ + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
      return;
    }
    if (heap_.empty()) heap_.assign(stack_, size_);
    heap_.append(bytes);
  }
  const char* data() const { return heap_.empty() ? stack_ : heap_.data(); }
  size_t size() const { return heap_.empty() ? size_ : heap_.size(); }

 private:
  char stack_[256];
  size_t size_ = 0;
  std::string heap_;
};

}  // namespace

void CommandWriter::deliver(const char* line, size_t size) {
  if (failed_) return;
  if (memory_ != nullptr) {
    memory_->append(line, size);
    return;
  }
  while (size > 0) {
    ssize_t done = ::write(fd_, line, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      failed_ = true;
      return;
    }
    line += done;
    size -= static_cast<size_t>(done);
  }
}

void CommandWriter::writeCommand(std::string_view text) {
  LineBuilder line;
  line.append(text);
  line.append("\n");
  deliver(line.data(), line.size());
}

void CommandWriter::writeCommandWithReal(std::string_view text, double value) {
  char number[kRealTextCapacity];
  LineBuilder line;
  line.append(text);
  line.append({number, formatReal(value, number)});
  line.append("\n");
  deliver(line.data(), line.size());
}

void CommandWriter::writeCommandWithText(std::string_view text, std::string_view more) {
  LineBuilder line;
  line.append(text);
  line.append(more);
  line.append("\n");
  deliver(line.data(), line.size());
}

void CommandWriter::writeCommandWithIntegers(std::string_view text, int32_t first, int32_t second) {
  char first_text[12], second_text[12];  // room for "-2147483648"
  char* first_end = std::to_chars(first_text, first_text + sizeof first_text, first).ptr;
  char* second_end = std::to_chars(second_text, second_text + sizeof second_text, second).ptr;
  LineBuilder line;
  line.append(text);
  line.append({first_text, static_cast<size_t>(first_end - first_text)});
  line.append(" ");
  line.append({second_text, static_cast<size_t>(second_end - second_text)});
  line.append("\n");
  deliver(line.data(), line.size());
}

}  // namespace vormak
