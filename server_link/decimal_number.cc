#include "server_link/decimal_number.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vormak {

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

}  // namespace vormak
