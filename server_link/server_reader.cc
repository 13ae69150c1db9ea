#include "server_link/server_reader.h"

#include <errno.h>
#include <unistd.h>

#include "server_link/decimal_number.h"

namespace vormak {

ServerReader::ServerReader(int fd, unsigned char* buffer, size_t capacity)
    : fd_(fd),
      buffer_(buffer),
      capacity_(capacity),
      next_(buffer),
      end_(buffer),
      sourceDone_(false) {}

ServerReader::ServerReader(std::string_view bytes)
    : fd_(-1),
      buffer_(nullptr),
      capacity_(0),
      next_(reinterpret_cast<const unsigned char*>(bytes.data())),
      end_(reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()),
      sourceDone_(true) {}

bool ServerReader::refill() {
  if (sourceDone_) return false;
  ssize_t got;
  do {
    got = ::read(fd_, buffer_, capacity_);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {  // an error ends the input as its end would
    sourceDone_ = true;
    return false;
  }
  next_ = buffer_;
  end_ = buffer_ + got;
  return true;
}

bool ServerReader::startRead() {
  if (endOfInput_ || readFailed_) {
    readFailed_ = true;
    return false;
  }
  return true;
}

bool ServerReader::skipWhitespace() {
  for (;;) {
    while (next_ < end_) {
      if (!isWhitespace(*next_)) return true;
      ++next_;
    }
    if (!refill()) {
      endOfInput_ = readFailed_ = true;
      return false;
    }
  }
}

bool ServerReader::readWord(Word* word) {
  if (!startRead() || !skipWhitespace()) return false;
  size_t size = 0;
  for (;;) {
    const unsigned char* p = next_;
    while (p < end_ && !isWhitespace(*p)) ++p;
    size_t run = static_cast<size_t>(p - next_);
    size_t kept = run < Word::kCapacity - size ? run : Word::kCapacity - size;
    for (size_t i = 0; i < kept; ++i) word->bytes[size + i] = static_cast<char>(next_[i]);
    size += kept;
    next_ = p;
    if (p < end_) break;
    if (!refill()) {
      endOfInput_ = true;
      break;
    }
  }
  word->bytes[size] = '\0';
  word->size = size;
  return true;
}

bool ServerReader::readInteger(int32_t* value) {
  if (!startRead() || !skipWhitespace()) return false;
  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++next_;
    c = peek();
  }
  bool anyDigit = false;
  int64_t magnitude = 0;  // stops growing once it is past every 32-bit value
  while (c >= '0' && c <= '9') {
    anyDigit = true;
    if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (c - '0');
    ++next_;
    c = peek();
  }
  if (c < 0) endOfInput_ = true;
  int64_t result = negative ? -magnitude : magnitude;
  if (!anyDigit || result < INT32_MIN || result > INT32_MAX) {
    readFailed_ = true;
    return false;
  }
  *value = static_cast<int32_t>(result);
  return true;
}

bool ServerReader::readReal(double* value) {
  if (!startRead() || !skipWhitespace()) return false;
  DecimalNumber number;
  bool anyTaken = false, point = false, exponentMark = false;
  bool mantissaDigit = false, exponentDigit = false, pointAfterExponent = false;
  int c = peek();
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    anyTaken = true;
    ++next_;
    c = peek();
  }
  bool justTookMark = false;  // a sign right behind the exponent mark goes with it
  for (;; ++next_, c = peek()) {
    bool afterMark = justTookMark;
    justTookMark = false;
    if (c >= '0' && c <= '9') {
      if (exponentMark) {
        exponentDigit = true;
        addExponentDigit(&number, static_cast<char>(c));
      } else {
        mantissaDigit = true;
        addMantissaDigit(&number, static_cast<char>(c), point);
      }
    } else if (c == '.' && !point) {
      point = true;
      pointAfterExponent = exponentMark;
    } else if ((c == 'e' || c == 'E') && !exponentMark && anyTaken) {
      exponentMark = justTookMark = true;
    } else if ((c == '+' || c == '-') && afterMark) {
      number.exponentNegative = c == '-';
    } else {
      break;
    }
    anyTaken = true;
  }
  if (c < 0) endOfInput_ = true;
  bool complete = mantissaDigit && (!exponentMark || exponentDigit) && !pointAfterExponent;
  if (!complete || !decimalToDouble(number, value)) {
    readFailed_ = true;
    return false;
  }
  return true;
}

bool ServerReader::readRestOfLine(LineText* text) {
  text->size = 0;
  text->bytes[0] = '\0';
  if (!startRead()) return false;
  size_t size = 0;
  int c = peek();
  while (c >= 0 && c != '\n' && size < LineText::kCapacity) {
    text->bytes[size++] = static_cast<char>(c);
    ++next_;
    c = peek();
  }
  text->bytes[size] = '\0';
  text->size = size;
  if (c < 0) {
    endOfInput_ = true;
    if (size == 0) {
      readFailed_ = true;
      return false;
    }
    return true;
  }
  if (c == '\n') {
    ++next_;
    return true;
  }
  readFailed_ = true;
  return false;
}

void ServerReader::discardRestOfLine() {
  for (int c = peek(); c >= 0; c = peek()) {
    ++next_;
    if (c == '\n') return;
  }
  endOfInput_ = true;
}

}  // namespace vormak
