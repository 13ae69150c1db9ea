#include "server_link/server_reader.h"

#include <errno.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "server_link/decimal_number.h"
#include "server_link/descriptor_wait.h"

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
  for (;;) {
    got = ::read(fd_, buffer_, capacity_);
    if (got >= 0) break;
    if (errno == EINTR) continue;
    // A non-blocking input with nothing in it yet is not its end.
    if (!isNotYet(errno) || !waitUntilReady(fd_, POLLIN)) break;
  }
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

// Usually a single blank or line feed stands before the next word, so the
// common case stays inline and only a refill goes the long way.
inline bool ServerReader::skipWhitespace() {
  const unsigned char* p = next_;
  const unsigned char* end = end_;
  while (p < end && isWhitespace(*p)) ++p;
  next_ = p;
  return p < end || skipWhitespaceAcrossRefills();
}

bool ServerReader::skipWhitespaceAcrossRefills() {
  for (;;) {
    if (!refill()) {
      endOfInput_ = readFailed_ = true;
      return false;
    }
    const unsigned char* p = next_;
    while (p < end_ && isWhitespace(*p)) ++p;
    next_ = p;
    if (p < end_) return true;
  }
}

namespace {

/// The bytes of `chunk` below 0x21, which include every whitespace byte, as
/// their top bits. The lowest one marked is exact; marks above it may not be.
uint64_t bytesBelow0x21(uint64_t chunk) {
  return (chunk - 0x2121212121212121ULL) & ~chunk & 0x8080808080808080ULL;
}

}  // namespace

bool ServerReader::readWord(Word* word) {
  static_assert(std::endian::native == std::endian::little);
  if (!startRead() || !skipWhitespace()) return false;
  size_t size = 0;
  for (;;) {
    const unsigned char* p = next_;
    const unsigned char* end = end_;
    bool ended = false;  // a whitespace byte ends the word
    // Eight bytes at a time while the buffer and the word have room for them.
    while (end - p >= 8 && size + 8 <= Word::kCapacity) {
      uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      std::memcpy(word->bytes + size, &chunk, 8);
      uint64_t marks = bytesBelow0x21(chunk);
      if (marks == 0) {
        size += 8;
        p += 8;
        continue;
      }
      int first = std::countr_zero(marks) / 8;
      size += first;
      p += first;
      if (isWhitespace(*p)) {
        ended = true;
        break;
      }
      ++size;  // a control byte that is part of the word
      ++p;
    }
    while (!ended && p < end) {
      if (isWhitespace(*p)) {
        ended = true;
        break;
      }
      if (size < Word::kCapacity) word->bytes[size++] = static_cast<char>(*p);
      ++p;
    }
    next_ = p;
    if (ended) break;
    if (!refill()) {
      endOfInput_ = true;
      break;
    }
  }
  word->bytes[size] = '\0';
  word->size = size;
  return true;
}

/// Steps through the input byte by byte on local pointers, going back to
/// the reader only to refill. `peek` gives the next byte or -1 at the end;
/// `take` consumes it. The destructor hands the position back.
class ServerReader::Cursor {
 public:
  explicit Cursor(ServerReader* reader) : reader_(reader), p_(reader->next_), end_(reader->end_) {}
  ~Cursor() { reader_->next_ = p_; }
  int peek() {
    if (p_ == end_) {
      reader_->next_ = p_;
      if (!reader_->refill()) return -1;
      p_ = reader_->next_;
      end_ = reader_->end_;
    }
    return *p_;
  }
  void take() { ++p_; }

 private:
  ServerReader* reader_;
  const unsigned char* p_;
  const unsigned char* end_;
};

namespace {
bool isDigit(int c) { return static_cast<unsigned>(c - '0') < 10; }
}  // namespace

bool ServerReader::readInteger(int32_t* value) {
  if (!startRead() || !skipWhitespace()) return false;
  bool negative = false, anyDigit = false;
  // Stops growing at eleven digits, which are out of range whatever follows.
  int64_t magnitude = 0;
  int c;
  {
    Cursor in(this);
    c = in.peek();
    if (c == '+' || c == '-') {
      negative = c == '-';
      in.take();
      c = in.peek();
    }
    while (isDigit(c)) {
      anyDigit = true;
      if (magnitude < 10000000000) magnitude = magnitude * 10 + (c - '0');
      in.take();
      c = in.peek();
    }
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

// The bytes a real takes: [sign] digits [. digits] [e [sign] digits], where
// every part may be empty, a point may also come after the exponent (if
// none came before; the number is then broken), and the mark is taken only
// behind a sign, digit or point. Whether what was taken is a complete number
// is decided at the end.
bool ServerReader::readReal(double* value) {
  if (!startRead() || !skipWhitespace()) return false;
  DecimalNumber number;
  DecimalBuilder builder{number.digits};
  bool anyTaken = false, point = false, mantissaDigit = false;
  bool exponentMark = false, exponentDigit = false, pointAfterExponent = false;
  int c;
  {
    Cursor in(this);
    c = in.peek();
    if (c == '+' || c == '-') {
      number.negative = c == '-';
      anyTaken = true;
      in.take();
      c = in.peek();
    }
    // Leading zeros carry no digit, but those behind the point move it.
    for (; c == '0'; in.take(), c = in.peek()) mantissaDigit = true;
    for (; isDigit(c); in.take(), c = in.peek()) {
      mantissaDigit = true;
      builder.addSignificantDigit(static_cast<char>(c));
      ++builder.pointShift;
    }
    if (c == '.') {
      point = true;
      in.take();
      c = in.peek();
      if (builder.digitCount == 0) {
        for (; c == '0'; in.take(), c = in.peek()) {
          mantissaDigit = true;
          --builder.pointShift;
        }
      }
      for (; isDigit(c); in.take(), c = in.peek()) {
        mantissaDigit = true;
        builder.addSignificantDigit(static_cast<char>(c));
      }
    }
    anyTaken = anyTaken || point || mantissaDigit;
    if ((c == 'e' || c == 'E') && anyTaken) {
      exponentMark = true;
      in.take();
      c = in.peek();
      if (c == '+' || c == '-') {
        number.exponentNegative = c == '-';
        in.take();
        c = in.peek();
      }
      for (;; in.take(), c = in.peek()) {
        if (isDigit(c)) {
          exponentDigit = true;
          builder.addExponentDigit(static_cast<char>(c));
        } else if (c == '.' && !point) {
          point = pointAfterExponent = true;
        } else {
          break;
        }
      }
    }
  }
  builder.finish(&number);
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
  int c;
  {
    Cursor in(this);
    for (c = in.peek(); c >= 0 && c != '\n' && size < LineText::kCapacity; c = in.peek()) {
      text->bytes[size++] = static_cast<char>(c);
      in.take();
    }
    if (c == '\n') in.take();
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
  if (c == '\n') return true;
  readFailed_ = true;
  return false;
}

void ServerReader::discardRestOfLine() {
  Cursor in(this);
  for (int c = in.peek(); c >= 0; c = in.peek()) {
    in.take();
    if (c == '\n') return;
  }
  endOfInput_ = true;
}

}  // namespace vormak
