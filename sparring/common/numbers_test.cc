// Numbers as the arena writes them: the quick way to fixed decimals gives
// what the standard library's exact one gives, rounding and all.
#include "sparring/common/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace sparring {
namespace {

std::string exactly(double value, int decimals) {
  char text[400];
  auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, done.ptr);
}

/// The exact fixed decimals with their trailing zeros dropped, and no
/// minus before a zero.
std::string trimmed(std::string text) {
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

TEST(Numbers, FixedDecimalsAsTheExactValueRounds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      0.5,
      1.5,
      2.5,
      -2.5,  // halves, to even
      0.03125,
      0.09375,
      -0.03125,  // exact halves at the 4th decimal
      0.12345,
      0.00005,
      0.00015,
      1.00005,
      999.99995,
      19.9499,
      5.2943,
      -2.2610,
      0.1,
      0.2,
      0.3,
      1e-5,
      -1e-5,
      4e-324,
      0.49999999999999994,
      123456789.123456,
      3.9999e15,
      4.0e15,
      4.5e15,
      1e16,
      1e300,
      -1e300,
      inf,
      -inf,
      std::nan(""),
  };
  for (double value : cases) {
    for (int decimals : {0, 1, 2, 4, 6, 9, 10}) {
      SCOPED_TRACE(exactly(value, 20) + " to " + std::to_string(decimals));
      EXPECT_EQ(fixedDecimals(value, decimals), exactly(value, decimals));
      EXPECT_EQ(shortDecimals(value, decimals), trimmed(exactly(value, decimals)));
    }
  }
  // And many others, of every size the arena has and more.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    double value = std::ldexp(static_cast<double>(random() >> 11), -53) *
                   std::pow(10.0, static_cast<int>(random() % 14) - 4) * (random() % 2 ? 1 : -1);
    int decimals = static_cast<int>(random() % 7);
    // Half of them near a number of few decimals, as the arena's are: their
    // products come out whole or half, where the rounding is in doubt.
    if (i % 2) {
      value = static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) /
              std::pow(10.0, static_cast<int>(random() % 7)) * (i % 4 == 1 ? 1 : 0.5);
    }
    ASSERT_EQ(fixedDecimals(value, decimals), exactly(value, decimals)) << exactly(value, 20);
    ASSERT_EQ(shortDecimals(value, decimals), trimmed(exactly(value, decimals)))
        << exactly(value, 20);
  }
}

TEST(Numbers, ShortDecimalsDropTrailingZerosAndNeverSayMinusZero) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1.5, 4, "1.5"},         {2.0, 4, "2"},          {-0.00001, 4, "0"}, {-0.0, 4, "0"},
      {-0.5, 0, "0"},          {-0.6, 0, "-1"},        {10.0, 0, "10"},    {100.25, 1, "100.2"},
      {-3.14159, 3, "-3.142"}, {0.03125, 4, "0.0312"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "x";
    appendShort(&out, c.value, c.decimals);
    EXPECT_EQ(out, std::string("x") + c.text);
    EXPECT_EQ(shortDecimals(c.value, c.decimals), c.text);
  }
}

}  // namespace
}  // namespace sparring
