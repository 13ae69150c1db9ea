/*
 * Checks ServerReader from both of its sources, memory and a file descriptor. Most tests hand a
 * table of cases to check, which performs one read on a fresh reader for each source and compares
 * the result, the destination, both flags and the bytes left unread. Tests that need several reads
 * in a row, or very many inputs, build readers on memory directly. The random comparisons take
 * strtoll and strtod as their reference and start from fixed seeds, so a failure repeats on the
 * next run.
 */
#include "server_link/server_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vormak {
namespace {

// One enumerator for each read that reports success; discardRestOfLine returns nothing and has a
// test of its own.
enum class Op { Word, Integer, Real, RestOfLine };

// One read on a fresh reader and all that can be observed after it. A failed read is expected to
// show the value that runOp put into the destination beforehand, except for the rest of a line,
// which is emptied.
struct Case {
  Op op;
  std::string input;
  bool result;
  std::string value;  ///< the destination afterwards, as text ("" = untouched)
  bool endOfInput;
  bool readFailed;
  std::string unread;
};

// Put into the destination before a read. No table case reads these values successfully, so
// finding one afterwards shows that the read left its destination alone. -77.25 is exact in binary
// and therefore prints without a tail of digits.
constexpr int32_t kIntegerBefore = -77;
constexpr double kRealBefore = -77.25;

/// The reader's input comes from memory, or from a file read through a small
/// buffer, so that every byte of a case can fall on a refill.
struct Source {
  // Appears in the trace of a failure, to tell which source produced it.
  const char* label;
  size_t bufferSize;  // 0: memory
};

/// Buffers of 1, 2 and 7 bytes put a refill on every byte; one of 64 lets
/// the eight-byte word scan run up to a refill.
const Source kSources[] = {{"memory", 0}, {"fd/1", 1}, {"fd/2", 2}, {"fd/7", 7}, {"fd/64", 64}};

// Seventeen significant digits tell any two finite doubles apart, so comparing the texts is as
// strict as comparing the values: 1 and the next double print as "1" and "1.0000000000000002". The
// sign of a negative zero shows as well.
std::string formatValue(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.17g", value);
  return text;
}

/// Runs `op` once and reports the destination as text.
std::string runOp(ServerReader* reader, Op op, bool* result) {
  switch (op) {
    case Op::Word: {
      Word word;
      // Four bytes take the terminator along. A read that fails before its word starts must leave
      // this text and its size in place.
      std::memcpy(word.bytes, "old", 4);
      word.size = 3;
      *result = reader->readWord(&word);
      return std::string(word.view());
    }
    case Op::Integer: {
      int32_t value = kIntegerBefore;
      *result = reader->readInteger(&value);
      return std::to_string(value);
    }
    case Op::Real: {
      double value = kRealBefore;
      *result = reader->readReal(&value);
      return formatValue(value);
    }
    case Op::RestOfLine: {
      LineText text;
      // Unlike a word, this text must be gone even after a failure at the start, because
      // readRestOfLine empties its destination before it looks at the flags.
      std::memcpy(text.bytes, "old", 4);
      text.size = 3;
      *result = reader->readRestOfLine(&text);
      // A full text has size 79, which is the last index of the array, so this holds for the
      // longest line too.
      EXPECT_EQ(text.bytes[text.size], '\0') << "the text must stay terminated";
      return std::string(text.view());
    }
  }
  // Each enumerator returns from within the switch; this gives the function a value on the path
  // behind it.
  return "";
}

/// Everything the source still holds after the read.
std::string unreadBytes(const ServerReader& reader, int fd) {
  // The buffered bytes come first because they were read from the descriptor before what it still
  // holds. With the 7-byte buffer, "Radar 12.5" is filled as "Radar 1"; after the word, " 1" is
  // buffered and the descriptor supplies "2.5", which together make " 12.5".
  std::string rest(reader.buffered());
  if (fd >= 0) {
    char chunk[256];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) rest.append(chunk, got);
  }
  return rest;
}

// Runs one case against every source. It returns void because the ASSERT macros leave the function
// with a plain return; after such a failure the caller goes on with its next case.
void check(const Case& c) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(std::string(source.label) + " input \"" + c.input + "\"");
    int fd = -1;
    // Declared before the reader, which keeps a pointer into it. For the memory source it stays
    // empty and unused.
    std::vector<unsigned char> buffer(source.bufferSize);
    if (source.bufferSize > 0) {
      // An anonymous file hands out full buffers up to its end, so the buffer size alone decides
      // where the refills fall.
      fd = memfd_create("reader-test", 0);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
      // Writing left the file position at the end; without going back, the reader would meet the
      // end of input at once.
      lseek(fd, 0, SEEK_SET);
    }
    ServerReader reader = fd >= 0 ? ServerReader(fd, buffer.data(), buffer.size())
                                  : ServerReader(std::string_view(c.input));
    // Starts as the opposite of what is expected, so a read whose result was not stored cannot
    // pass.
    bool result = !c.result;
    std::string value = runOp(&reader, c.op, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(reader.endOfInput(), c.endOfInput);
    EXPECT_EQ(reader.readFailed(), c.readFailed);
    // Draining the descriptor uses up the input, so this comes after the other checks and before
    // the close.
    EXPECT_EQ(unreadBytes(reader, fd), c.unread);
    if (fd >= 0) close(fd);
  }
}

// What runOp reports when an integer read left its destination untouched.
const std::string kInt = std::to_string(kIntegerBefore);

/// The same numbers on every run: a linear congruential generator.
struct Random {
  uint64_t state;
  uint64_t operator()() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a generator modulo 2^64 repeat after short periods, the lowest one simply
    // alternating. The callers take small remainders, so those bits are dropped and 31 better ones
    // returned.
    return state >> 33;
  }
};
// The same for a real read.
const std::string kReal = formatValue(kRealBefore);

// Reaching the end right behind a word sets endOfInput but still succeeds; input of nothing but
// whitespace fails with both flags set. Inputs with a NUL inside are built with an explicit
// length, as the literal would otherwise be cut there.
TEST(ServerReader, Words) {
  const Case cases[] = {
      {Op::Word, "Radar 12.5", true, "Radar", false, false, " 12.5"},
      {Op::Word, " \t\n\v\f\rInfo\t1", true, "Info", false, false, "\t1"},
      {Op::Word, "ExitRobot", true, "ExitRobot", true, false, ""},  // ends right behind it
      {Op::Word, "", false, "old", true, true, ""},
      {Op::Word, " \n \n", false, "old", true, true, ""},
      {Op::Word, std::string("Ra\0dar x", 8), true, std::string("Ra\0dar", 6), false, false, " x"},
      {Op::Word, "\xff\x80z\n", true, "\xff\x80z", false, false, "\n"},
      {Op::Word, "12,5;x y", true, "12,5;x", false, false, " y"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ServerReader, WordLongerThanStorageKeepsItsFirstBytes) {
  std::string longWord(5000, 'a');
  // A distinct first byte shows that the start of the word is what is kept, not its end.
  longWord[0] = 'R';
  check({Op::Word, longWord + " Dead", true, longWord.substr(0, Word::kCapacity), false, false,
         " Dead"});
  // From memory, the eight-byte scan stores 127 chunks, 1,016 bytes, and stops because another
  // chunk would pass 1,023. The byte loop then stores 7 more and drops the last 17, yet consumes
  // them.
  std::string word1040 = std::string(1040, 'b');
  check({Op::Word, word1040 + " Dead", true, word1040.substr(0, Word::kCapacity), false, false,
         " Dead"});
}

/// Words of every length, with a control byte (part of the word) or a tab
/// (its end) at every place, and words around the storage limit.
TEST(ServerReader, WordsOfEveryLengthEndAtTheirWhitespace) {
  for (size_t length = 1; length <= 40; ++length) {
    // When `at` equals the length, no byte is replaced and the plain word is tested.
    for (size_t at = 0; at <= length; ++at) {
      // All three lie below 0x21, so the scan marks each of them, but only the tab is whitespace.
      // The two control bytes must be stepped over and kept.
      for (char odd : {'\x01', '\x1f', '\t'}) {
        std::string word(length, 'a');
        if (at < length) word[at] = odd;
        std::string expected = odd == '\t' && at < length ? word.substr(0, at) : word;
        // A tab in the first place would be skipped as leading whitespace and the letters behind
        // it read, so there is no empty word to expect.
        if (expected.empty()) continue;
        std::string input = word + " tail";
        ServerReader reader{std::string_view(input)};
        Word read;
        ASSERT_TRUE(reader.readWord(&read));
        ASSERT_EQ(read.view(), expected) << length << " " << at;
        ASSERT_EQ(reader.buffered(), input.substr(expected.size()));
      }
    }
  }
  // Lengths 1,014 to 1,032 cover the handover from chunks to single bytes at 1,016 and the storage
  // limit at 1,023.
  for (size_t length = Word::kCapacity - 9; length <= Word::kCapacity + 9; ++length) {
    std::string input = std::string(length, 'b') + "\n";
    ServerReader reader{std::string_view(input)};
    Word read;
    ASSERT_TRUE(reader.readWord(&read));
    ASSERT_EQ(read.view(), input.substr(0, std::min(length, Word::kCapacity)));
    ASSERT_EQ(reader.buffered(), "\n");
  }
}

// Digits of a number out of range are consumed although the read fails, and so is a sign without
// digits: "-x" leaves "x". The colon and the slash are the neighbours of '9' and '0' in ASCII and
// catch a digit test that is off by one.
TEST(ServerReader, Integers) {
  const Case cases[] = {
      {Op::Integer, "007 ", true, "7", false, false, " "},
      {Op::Integer, "+5\n", true, "5", false, false, "\n"},
      {Op::Integer, "  -3", true, "-3", true, false, ""},
      {Op::Integer, "12abc", true, "12", false, false, "abc"},
      {Op::Integer, "1.5", true, "1", false, false, ".5"},
      {Op::Integer, "1:", true, "1", false, false, ":"},  // the bytes around the digits
      {Op::Integer, "1/", true, "1", false, false, "/"},
      {Op::Integer, ":1", false, kInt, false, true, ":1"},
      {Op::Integer, std::string("1\0 x", 4), true, "1", false, false, std::string("\0 x", 3)},
      {Op::Integer, "2147483647 ", true, "2147483647", false, false, " "},
      {Op::Integer, "-2147483648 ", true, "-2147483648", false, false, " "},
      {Op::Integer, "2147483648 ", false, kInt, false, true, " "},
      {Op::Integer, "-2147483649 ", false, kInt, false, true, " "},
      {Op::Integer, "99999999999999999999999 x", false, kInt, false, true, " x"},
      {Op::Integer, "x", false, kInt, false, true, "x"},
      {Op::Integer, "-x", false, kInt, false, true, "x"},
      {Op::Integer, "+", false, kInt, true, true, ""},
      {Op::Integer, "", false, kInt, true, true, ""},
      {Op::Integer, "\n\n", false, kInt, true, true, ""},
  };
  for (const Case& c : cases) check(c);
}

TEST(ServerReader, ElevenDigitNegativeIsNotTakenForTheLowestInteger) {
  // Once the magnitude passed 2147483647 it used to stop growing, so that
  // these came out as -2147483648.
  const Case cases[] = {
      {Op::Integer, "-21474836480 ", false, kInt, false, true, " "},
      {Op::Integer, "-21474836489 ", false, kInt, false, true, " "},
      {Op::Integer, "-2147483648000000 ", false, kInt, false, true, " "},
      {Op::Integer, "-000000000002147483648 ", true, "-2147483648", false, false, " "},
  };
  for (const Case& c : cases) check(c);
}

/// The integer reader agrees with strtoll over numbers of every length.
TEST(ServerReader, IntegersAgreeWithStrtoll) {
  Random next{777};
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    if (next() % 2) text += next() % 2 ? '-' : '+';
    int digits = 1 + next() % 14;
    // A quarter of the numbers start with 214748364 and get up to three more digits. With one
    // more, 0 to 7 fit either sign, 8 fits only the negative one and 9 fits neither.
    if (next() % 4 == 0) {  // around the limits of the type
      text += "214748364";
      digits = next() % 4;
    }
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + next() % 10);
    long long expected = strtoll(text.c_str(), nullptr, 10);
    // The texts have at most fourteen digits, which fit a long long, so strtoll returns the exact
    // value and this range test decides correctly.
    bool expectOk = expected >= INT32_MIN && expected <= INT32_MAX;
    std::string input = text + " ";
    ServerReader reader{std::string_view(input)};
    int32_t value = kIntegerBefore;
    ASSERT_EQ(reader.readInteger(&value), expectOk) << text;
    ASSERT_EQ(value, expectOk ? expected : kIntegerBefore) << text;
  }
}

// A real is taken as far as its shape allows and judged afterwards, so a failure does not put
// bytes back: "1e+ " leaves just the blank. "inf" stays whole because none of its bytes can start
// a number. Results too large, too small or subnormal fail like malformed ones.
TEST(ServerReader, Reals) {
  const Case cases[] = {
      {Op::Real, "12.5 ", true, "12.5", false, false, " "},
      {Op::Real, "-0.3\n", true, "-0.29999999999999999", false, false, "\n"},
      {Op::Real, ".5 ", true, "0.5", false, false, " "},
      {Op::Real, "5. ", true, "5", false, false, " "},
      {Op::Real, "1E-2 ", true, "0.01", false, false, " "},
      {Op::Real, "+3", true, "3", true, false, ""},
      {Op::Real, "-0 ", true, "-0", false, false, " "},
      {Op::Real, "1,5", true, "1", false, false, ",5"},
      {Op::Real, "0.5:", true, "0.5", false, false, ":"},
      {Op::Real, "0.5/", true, "0.5", false, false, "/"},
      {Op::Real, "/5", false, kReal, false, true, "/5"},
      {Op::Real, std::string("0.5\0 x", 6), true, "0.5", false, false, std::string("\0 x", 3)},
      {Op::Real, "0x1p3", true, "0", false, false, "x1p3"},
      {Op::Real, "2.5e+3x", true, "2500", false, false, "x"},
      {Op::Real, "0e999999999999999 ", true, "0", false, false, " "},
      {Op::Real, "1e308 ", true, "1e+308", false, false, " "},
      {Op::Real, "1.5.5", true, "1.5", false, false, ".5"},
      // A point taken before the exponent: the mark is taken behind it, and
      // a second point after the exponent stays unread.
      {Op::Real, "5.e3 ", true, "5000", false, false, " "},
      {Op::Real, ".e5 ", false, kReal, false, true, " "},  // no digit at all
      {Op::Real, "-.e", false, kReal, true, true, ""},
      {Op::Real, "1.5e5.5 ", true, "150000", false, false, ".5 "},
      {Op::Real, ".5e1.5 ", true, "5", false, false, ".5 "},
      {Op::Real, "1e5e5", true, "100000", false, false, "e5"},
      {Op::Real, "1e", false, kReal, true, true, ""},
      {Op::Real, "1e+ ", false, kReal, false, true, " "},
      {Op::Real, "1e5.5 ", false, kReal, false, true, " "},  // a point after the exponent is taken
      {Op::Real, "1e999 ", false, kReal, false, true, " "},
      {Op::Real, "-1e999 ", false, kReal, false, true, " "},
      {Op::Real, "1e-400 ", false, kReal, false, true, " "},
      {Op::Real, "1e-310 ", false, kReal, false, true, " "},  // subnormal
      {Op::Real, "nan", false, kReal, false, true, "nan"},
      {Op::Real, "inf", false, kReal, false, true, "inf"},
      {Op::Real, "e5", false, kReal, false, true, "e5"},
      {Op::Real, "-e5 ", false, kReal, false, true, " "},
      {Op::Real, ". ", false, kReal, false, true, " "},
      {Op::Real, "-", false, kReal, true, true, ""},
      {Op::Real, "", false, kReal, true, true, ""},
  };
  for (const Case& c : cases) check(c);
}

TEST(ServerReader, RealsOfAnyLengthRoundCorrectly) {
  // Far more digits than are kept, on both sides of the point.
  std::string ones = std::string(3000, '1');
  // 3,000 ones behind the point round to the same double as 1/9, whereas the same digits without a
  // point are far beyond the range of a double.
  std::string fraction = std::string("0.").append(ones);
  // The 5 stands at 10^-2001, and the exponent 2005 lifts it to 5 times 10^4, or 50000.
  std::string zeros = std::string("0.").append(2000, '0').append("5e2005");
  // 10^400 alone overflows a double; the exponent has to be combined with the digits before the
  // range is judged.
  std::string big = std::string("1").append(400, '0');
  // The leading part is exactly 1 + 2^-53, half the gap between 1 and the next double.
  std::string justAboveHalf = std::string("1.00000000000000011102230246251565404236316680908203125")
                                  .append(1000, '0')
                                  .append("1");
  const Case cases[] = {
      {Op::Real, ones + " ", false, kReal, false, true, " "},
      {Op::Real, fraction + " ", true, formatValue(1.0 / 9), false, false, " "},
      {Op::Real, zeros + " ", true, "50000", false, false, " "},
      {Op::Real, big + "e-400 ", true, "1", false, false, " "},
      // The halfway point between 1 and the next double rounds to even, and
      // a digit a thousand places on tips it upwards.
      {Op::Real, "1.00000000000000011102230246251565404236316680908203125 ", true, "1", false,
       false, " "},
      {Op::Real, justAboveHalf + " ", true, "1.0000000000000002", false, false, " "},
  };
  for (const Case& c : cases) check(c);
}

TEST(ServerReader, RestOfLine) {
  // Exactly the capacity. After 79 stored bytes the reader still looks at the next one, so a line
  // feed or the end there succeeds, while an 80th byte fails and stays unread.
  std::string line79(79, 'w');
  const Case cases[] = {
      {Op::RestOfLine, " 2 Low energy\nDead", true, " 2 Low energy", false, false, "Dead"},
      {Op::RestOfLine, "\nDead", true, "", false, false, "Dead"},
      {Op::RestOfLine, " a\r\nb", true, " a\r", false, false, "b"},
      {Op::RestOfLine, std::string(" a\0b\nc", 6), true, std::string(" a\0b", 4), false, false, "c"},
      {Op::RestOfLine, " tail", true, " tail", true, false, ""},
      {Op::RestOfLine, "", false, "", true, true, ""},
      {Op::RestOfLine, line79 + "\nx", true, line79, false, false, "x"},
      {Op::RestOfLine, line79, true, line79, true, false, ""},
      {Op::RestOfLine, line79 + "Z\nx", false, line79, false, true, "Z\nx"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ServerReader, FlagsAreStickyUntilCleared) {
  const std::string input = "x 5 Word";
  ServerReader reader{std::string_view(input)};
  int32_t value = 9;
  // The "x" is looked at but not taken, so it is still there for readWord once the flags are
  // cleared.
  EXPECT_FALSE(reader.readInteger(&value));  // "x" is no number
  EXPECT_TRUE(reader.readFailed());
  EXPECT_FALSE(reader.endOfInput());

  // Every read now fails at once and consumes nothing.
  Word word;
  EXPECT_FALSE(reader.readWord(&word));
  EXPECT_EQ(word.size, 0u);
  double real = 1.5;
  EXPECT_FALSE(reader.readReal(&real));
  EXPECT_EQ(real, 1.5);
  LineText text;
  std::memcpy(text.bytes, "old", 4);
  text.size = 3;
  EXPECT_FALSE(reader.readRestOfLine(&text));
  EXPECT_EQ(text.size, 0u) << "a failed rest of line is empty";
  EXPECT_STREQ(text.bytes, "");
  // Four failed reads later, the input is still complete.
  EXPECT_EQ(reader.buffered(), input);

  reader.clearFlags();
  EXPECT_TRUE(reader.readWord(&word));
  EXPECT_EQ(word.view(), "x");
  EXPECT_TRUE(reader.readInteger(&value));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(reader.readWord(&word));
  // The word succeeds although it ran into the end; this flag alone is enough to make the next
  // read fail.
  EXPECT_TRUE(reader.endOfInput());
  EXPECT_FALSE(reader.readWord(&word)) << "the read after the end fails";
  EXPECT_EQ(word.view(), "Word");
}

TEST(ServerReader, ArgumentsMayContinueOnTheNextLine) {
  // Line feeds are skipped like blanks before each value, so both layouts give the same four
  // values.
  for (std::string input : {"Radar 12.5 0 0.3\n", "Radar\t12.5\n0 0.3\n"}) {
    ServerReader reader{std::string_view(input)};
    Word word;
    double distance = 0, angle = 0;
    // Starts at 9 because the expected code is 0, which an untouched zero would imitate.
    int32_t code = 9;
    EXPECT_TRUE(reader.readWord(&word));
    EXPECT_TRUE(reader.readReal(&distance));
    EXPECT_TRUE(reader.readInteger(&code));
    EXPECT_TRUE(reader.readReal(&angle));
    EXPECT_EQ(word.view(), "Radar");
    EXPECT_EQ(distance, 12.5);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(angle, 0.3);
    // The byte that ends the last number is not consumed with it.
    EXPECT_EQ(reader.buffered(), "\n");
  }
}

TEST(ServerReader, DiscardRestOfLineIgnoresTheFlags) {
  std::string input = std::string(100, 'w') + "\nDead";
  ServerReader reader{std::string_view(input)};
  LineText text;
  // Takes 79 of the 100 letters and sets readFailed; the discard must still drop the other 21 and
  // the line feed.
  EXPECT_FALSE(reader.readRestOfLine(&text));
  reader.discardRestOfLine();
  EXPECT_EQ(reader.buffered(), "Dead");
  // No line feed follows "Dead", so this runs to the end of the input.
  reader.discardRestOfLine();
  EXPECT_TRUE(reader.endOfInput());
}

/// The real reader agrees with strtod over many numbers of every shape.
TEST(ServerReader, RealsAgreeWithStrtod) {
  Random next{12345};
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (next() % 2) text += next() % 2 ? '-' : '+';
    int intDigits = next() % 20, fracDigits = next() % 20;
    for (int d = 0; d < intDigits; ++d) text += static_cast<char>('0' + next() % 10);
    if (fracDigits > 0 || intDigits == 0) text += '.';
    // Without integer digits at least one fraction digit is written, so each text holds a digit
    // and can fail only by its range.
    for (int d = 0; d < fracDigits || (intDigits == 0 && d == 0); ++d)
      text += static_cast<char>('0' + next() % 10);
    if (next() % 3 == 0) {
      text += 'e';
      // Exponents run from -300 to 299. Together with up to 19 digits on either side of the point,
      // some values leave the range of a double at both ends.
      text += std::to_string(static_cast<int>(next() % 600) - 300);
    }
    // strtod sets errno on a range error but does not clear it on success, so an earlier error
    // would linger.
    errno = 0;
    double expected = strtod(text.c_str(), nullptr);
    bool expectOk = errno != ERANGE;
    std::string input = text + " ";
    ServerReader reader{std::string_view(input)};
    double value = kRealBefore;
    bool ok = reader.readReal(&value);
    ASSERT_EQ(ok, expectOk) << text;
    if (ok) {
      // -0.0 and 0.0 compare equal, so the sign needs its own check.
      ASSERT_EQ(std::signbit(value), std::signbit(expected)) << text;
      ASSERT_EQ(value, expected) << text;
    }
    // The whole number must be consumed, whether it was accepted or refused for its range.
    ASSERT_EQ(reader.buffered(), " ") << text;
  }
}

}  // namespace
}  // namespace vormak
