#pragma once
// A decimal number collected digit by digit in bounded storage, and its
// conversion to the nearest double.
//
// Only the first kMaxDigits significant digits are kept; any non-zero digit
// after them is remembered as one sticky digit. That is enough for correct
// rounding: no double needs more than 768 significant digits to tell which
// side of a halfway point a decimal lies. Counts that could grow with the
// input (digits, exponent) saturate, so a number of any length fits.

#include <cstddef>
#include <cstdint>

namespace vormak {

struct DecimalNumber {
  static constexpr size_t kMaxDigits = 800;
  bool negative = false;
  char digits[kMaxDigits + 1];  ///< significant digits, leading zeros dropped
  size_t digitCount = 0;
  bool droppedNonZero = false;  ///< a non-zero digit came after kMaxDigits
  int64_t pointShift = 0;       ///< value is 0.d1d2... times ten to this
  int64_t exponent = 0;         ///< the written exponent, saturated
  bool exponentNegative = false;
};

/// Adds one mantissa digit ('0'..'9'); `afterPoint` tells on which side of
/// the decimal point it stands.
inline void addMantissaDigit(DecimalNumber* number, char digit, bool afterPoint) {
  if (number->digitCount == 0 && !number->droppedNonZero && digit == '0') {
    if (afterPoint) --number->pointShift;  // a leading zero of the fraction
    return;
  }
  if (!afterPoint) ++number->pointShift;
  if (number->digitCount < DecimalNumber::kMaxDigits) {
    number->digits[number->digitCount++] = digit;
  } else if (digit != '0') {
    number->droppedNonZero = true;
  }
}

inline void addExponentDigit(DecimalNumber* number, char digit) {
  if (number->exponent < 1000000000) number->exponent = number->exponent * 10 + (digit - '0');
}

/// The double nearest to the number. False when it overflows or underflows
/// (its nearest double is infinite, zero or subnormal while the number is not
/// zero); `value` is then left as it was.
bool decimalToDouble(const DecimalNumber& number, double* value);

}  // namespace vormak
