#include "server_link/real_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vormak {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
/// The doubles nearest to 10^-1 ... 10^-4.
constexpr double kNegativePowersOfTen[] = {0, 1e-1, 1e-2, 1e-3, 1e-4};

size_t formatWithToChars(double value, char* out) {
  auto result = std::to_chars(out, out + kRealTextCapacity, value, std::chars_format::general, 6);
  return static_cast<size_t>(result.ptr - out);
}

/// The power of ten of the first significant digit of `magnitude`, which
/// lies in [1e-4, 1e6). The search starts at 1, where most angles and shot
/// powers lie.
int decimalExponent(double magnitude) {
  int exponent = 0;
  if (magnitude >= 1) {
    while (exponent < 5 && magnitude >= kPowersOfTen[exponent + 1]) ++exponent;
  } else {
    do {
      --exponent;
    } while (exponent > -4 && magnitude < kNegativePowersOfTen[-exponent]);
  }
  return exponent;
}

/// "00" to "99", for writing two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes the plain form of `digits` (six of them, 100000 to 999999) times
/// ten to (exponent - 5), exponent in [-4, 5]: the point goes after the
/// first exponent+1 digits, or behind "0." and -exponent-1 zeros; trailing
/// zeros and a bare point are dropped. The bytes are moved eight at a time,
/// so `out` must have kRealTextCapacity bytes of room.
size_t writeSixDigits(bool negative, uint32_t digits, int exponent, char* out) {
  static_assert(std::endian::native == std::endian::little);
  char six[8] = {};
  std::memcpy(six, kDigitPairs + 2 * (digits / 10000), 2);
  std::memcpy(six + 2, kDigitPairs + 2 * (digits / 100 % 100), 2);
  std::memcpy(six + 4, kDigitPairs + 2 * (digits % 100), 2);
  uint64_t text;
  std::memcpy(&text, six, 8);
  // The last digit that is not '0' (the first one never is) tells how many
  // trailing zeros there are.
  int lastNonZero = (63 - std::countl_zero(text ^ 0x303030303030ULL)) / 8;
  int trailingZeros = 5 - lastNonZero;

  char* p = out;
  if (negative) *p++ = '-';
  if (exponent < 0) {
    std::memcpy(p, "0.000000", 8);
    std::memcpy(p + 1 - exponent, &text, 8);
    return static_cast<size_t>(p - out) + (1 - exponent) + 6 - trailingZeros;
  }
  int integerDigits = exponent + 1;
  int fractionDigits = 5 - exponent - trailingZeros;
  if (fractionDigits <= 0) {
    std::memcpy(p, &text, 8);
    return static_cast<size_t>(p - out) + integerDigits;
  }
  int shift = 8 * integerDigits;  // 8 to 40 bits: the point goes in there
  uint64_t low = text & ((1ULL << shift) - 1);
  uint64_t withPoint = low | (uint64_t{'.'} << shift) | ((text >> shift) << (shift + 8));
  std::memcpy(p, &withPoint, 8);
  return static_cast<size_t>(p - out) + integerDigits + 1 + fractionDigits;
}

}  // namespace

size_t formatReal(double value, char* out) {
  double magnitude = std::fabs(value);
  if (magnitude == 0) {
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    *p++ = '0';
    return static_cast<size_t>(p - out);
  }
  // The plain form of %g covers [1e-4, 1e6); everything else, infinities
  // included, goes the slow way.
  if (!(magnitude >= 1e-4 && magnitude < 1e6)) return formatWithToChars(value, out);

  // Round to six significant digits: `digits` times ten to (exponent - 5).
  int exponent = decimalExponent(magnitude);
  double scaled = magnitude * kPowersOfTen[5 - exponent];            // one rounding, error < 2^-33
  double whole = static_cast<double>(static_cast<int64_t>(scaled));  // scaled < 2^31
  double fraction = scaled - whole;
  // Too close to a halfway point to be sure which way the exact value
  // rounds, or a misjudged exponent: leave it to the exact formatter.
  if (std::fabs(fraction - 0.5) < 1e-7 || whole < 99999 || whole > 999999) {
    return formatWithToChars(value, out);
  }
  uint32_t digits = static_cast<uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (digits == 1000000) {
    digits = 100000;
    if (++exponent == 6) return formatWithToChars(value, out);
  }
  if (digits < 100000) return formatWithToChars(value, out);

  return writeSixDigits(value < 0, digits, exponent, out);
}

}  // namespace vormak
