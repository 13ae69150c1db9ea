#pragma once
// The input side of the server link. A ServerReader takes words, integers,
// real numbers and the rest of a line from a byte stream: a file descriptor,
// read a buffer at a time, or bytes held in memory.
//
// Its contract, which the message loop relies on:
//  - whitespace is exactly tab, line feed, vertical tab, form feed, carriage
//    return and blank; every other byte, NUL included, belongs to a word;
//  - a read that succeeds consumes its bytes and leaves the byte that ended
//    them unread; a read that fails leaves its destination as it was (the
//    rest of a line is the one exception, see readRestOfLine);
//  - the flags endOfInput and readFailed are sticky: once either is set,
//    every read sets readFailed and fails at once, consuming nothing, until
//    clearFlags;
//  - after the source reports its end (or an error) it is never read again.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vormak {

/// Storage for one word: up to 1,023 bytes are kept; a longer word is read
/// whole but only its first 1,023 bytes are kept.
struct Word {
  static constexpr size_t kCapacity = 1023;
  char bytes[kCapacity + 1] = {};
  size_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};

/// Storage for the rest of a line: at most 79 bytes and a terminator.
struct LineText {
  static constexpr size_t kCapacity = 79;
  char bytes[kCapacity + 1] = {};
  size_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};

class ServerReader {
 public:
  /// Reads from `fd` through `buffer`, one read(2) per buffer refill.
  ServerReader(int fd, unsigned char* buffer, size_t capacity);
  /// Reads the given bytes and nothing else; they must outlive the reader.
  explicit ServerReader(std::string_view bytes);

  void clearFlags() { endOfInput_ = readFailed_ = false; }
  bool endOfInput() const { return endOfInput_; }
  bool readFailed() const { return readFailed_; }

  bool readWord(Word* word);
  bool readInteger(int32_t* value);
  bool readReal(double* value);
  /// Takes bytes up to the next line feed, which is consumed but not stored.
  /// A line of more than 79 bytes fails with its first 79 bytes in `text`
  /// and the rest unread. The text is always terminated, empty on a failure
  /// at the start.
  bool readRestOfLine(LineText* text);
  /// Drops the bytes up to and including the next line feed, whatever the
  /// flags say; sets endOfInput if the input ends first.
  void discardRestOfLine();

  /// The bytes taken from the source but not yet consumed. For a reader on
  /// memory, that is everything still unread.
  std::string_view buffered() const {
    return {reinterpret_cast<const char*>(next_), static_cast<size_t>(end_ - next_)};
  }

 private:
  class Cursor;
  bool refill();
  bool startRead();
  bool skipWhitespace();
  bool skipWhitespaceAcrossRefills();

  int fd_;
  unsigned char* buffer_;
  size_t capacity_;
  const unsigned char* next_;
  const unsigned char* end_;
  bool sourceDone_;
  bool endOfInput_ = false;
  bool readFailed_ = false;
};

/// True for the six whitespace bytes of the protocol.
inline bool isWhitespace(unsigned char c) {
  // One shift and test: bit c of the mask is set for tab to carriage return
  // and blank, and no byte above blank is whitespace.
  constexpr uint64_t kMask = (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\n') | (1ULL << '\v') |
                             (1ULL << '\f') | (1ULL << '\r');
  return c <= ' ' && ((kMask >> c) & 1);
}

}  // namespace vormak
