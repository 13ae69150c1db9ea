#include "server_link/decimal_number.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vormak {

namespace {

/// The general case: the digits as written, handed to the standard library.
[[gnu::noinline]] bool convertExactly(const DecimalNumber& number, int64_t scale, double* value) {
  char text[DecimalNumber::kMaxDigits + 32];
  char* out = text;
  if (number.negative) *out++ = '-';
  std::memcpy(out, number.digits, number.digitCount);
  out += number.digitCount;
  if (number.droppedNonZero) *out++ = '1';
  *out++ = 'e';
  out = std::to_chars(out, text + sizeof text, scale).ptr;

  double result = 0;
  auto [end, error] = std::from_chars(text, out, result, std::chars_format::scientific);
  if (error != std::errc() || end != out) return false;
  if (std::fabs(result) < DBL_MIN) return false;  // subnormal: it underflows
  *value = result;
  return true;
}

}  // namespace

bool decimalToDouble(const DecimalNumber& number, double* value) {
  if (number.digitCount == 0) {  // every digit was zero
    *value = number.negative ? -0.0 : 0.0;
    return true;
  }
  // As an integer of n digits times ten to `scale`.
  int64_t n = static_cast<int64_t>(number.digitCount) + (number.droppedNonZero ? 1 : 0);
  int64_t written = number.exponentNegative ? -number.exponent : number.exponent;
  int64_t magnitude = number.pointShift + written;  // value lies in [10^(m-1), 10^m)
  if (magnitude > 310) return false;
  if (magnitude < -330) return false;
  int64_t scale = magnitude - n;

  // Up to 15 digits and a power of ten up to 10^22 are both exact doubles,
  // so one multiplication or division rounds correctly.
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n <= 15 && scale >= -22 && scale <= 22) {
    double result = static_cast<double>(number.leading);
    result = scale >= 0 ? result * kExact[scale] : result / kExact[-scale];
    *value = number.negative ? -result : result;
    return true;
  }

  return convertExactly(number, scale, value);
}

}  // namespace vormak
