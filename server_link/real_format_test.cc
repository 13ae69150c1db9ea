#include "server_link/real_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace vormak {
namespace {

std::string real(double value) {
  char text[kRealTextCapacity];
  return std::string(text, formatReal(value, text));
}

TEST(RealFormat, WritesSixSignificantDigitsInGeneralNotation) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.1, "2.1"},
      {1.7, "1.7"},
      {1.0, "1"},
      {-0.5, "-0.5"},
      {0.00001, "1e-05"},
      {0.0001, "0.0001"},
      {0.000123456, "0.000123456"},
      {3.14159265, "3.14159"},
      {0.123456789, "0.123457"},
      {123456.0, "123456"},
      {1234567.0, "1.23457e+06"},
      {999999.4, "999999"},
      {999999.5, "1e+06"},
      {1e100, "1e+100"},
      {-0.0, "-0"},
      {0.0, "0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {30 / (0.001 * 0.001) + 1, "3e+07"},
      {30 / (0.002 * 0.002) + 1, "7.5e+06"},
      {30 / (0.1 * 0.1) + 1, "3001"},
      {30 / (3.0 * 3.0) + 1, "4.33333"},
      {30 / (7.0 * 7.0) + 1, "1.61224"},
      {30 / (12.5 * 12.5) + 1, "1.192"},
      {30 / (1000.0 * 1000.0) + 1, "1.00003"},
      {30 / (10000.0 * 10000.0) + 1, "1"},
      {-1.5e-300, "-1.5e-300"},
      // Exact halfway points round to even, as printf does.
      {100000.5, "100000"},
      {100001.5, "100002"},
      {0.000122070312500, "0.00012207"},
      {99999.95, "99999.9"},  // just below the halfway point in binary
      // Rounding that carries into a new digit or a new power of ten.
      {9.999995, "10"},
      {9.999996, "10"},
      {9.99995, "9.99995"},
      {9.99996, "9.99996"},
      {9.99999, "9.99999"},
      {0.999996, "0.999996"},
      {0.9999996, "1"},
      {99.999951, "100"},
      {99.99995, "99.9999"},
      {99999.951, "100000"},
      {0.00009999995, "0.0001"},
      {0.00009999994, "9.99999e-05"},
      {0.0009999995, "0.001"},
      {0.0000999999, "9.99999e-05"},
      {123.4565, "123.457"},  // just above the halfway point in binary
      {1.7976931348623157e308, "1.79769e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(real(c.value), c.text) << c.text;
}

/// The formatter against printf's own "%g" over values of every scale, and
/// over the short decimals and shot powers the robot writes most.
TEST(RealFormat, AgreesWithPrintf) {
  uint64_t seed = 99;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    double value;
    if (i % 2) {
      uint64_t bits = seed;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isnan(value)) continue;
    } else if (i % 4 == 0) {  // shot powers
      double d = static_cast<double>(seed >> 44) / 4096.0;
      value = 30 / (d * d) + 1;
    } else {  // short decimals, like the protocol's own numbers
      value = static_cast<double>(static_cast<int64_t>(seed >> 40) - (1 << 23)) /
              std::pow(10.0, static_cast<int>(seed % 12));
    }
    char expected[64];
    snprintf(expected, sizeof expected, "%g", value);
    ASSERT_EQ(real(value), expected);
  }
}

}  // namespace
}  // namespace vormak
