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
  uint64_t leading = 0;         ///< the value of the first 19 digits
  bool droppedNonZero = false;  ///< a non-zero digit came after kMaxDigits
  int64_t pointShift = 0;       ///< value is 0.d1d2... times ten to this
  int64_t exponent = 0;         ///< the written exponent, saturated
  bool exponentNegative = false;
};

/// Collects a number's digits as a reader takes them. The counts live in
/// the builder, apart from the digit storage, so that they can stay in
/// registers while a number is read.
struct DecimalBuilder {
  char* digits;
  size_t digitCount = 0;
  uint64_t leading = 0;
  bool droppedNonZero = false;
  int64_t pointShift = 0;
  int64_t exponent = 0;

  /// Adds a mantissa digit from the first non-zero one on. The caller
  /// moves `pointShift` for digits in front of the point.
  void addSignificantDigit(char digit) {
    if (digitCount < 19) {
      leading = leading * 10 + static_cast<uint64_t>(digit - '0');
      digits[digitCount++] = digit;
    } else if (digitCount < DecimalNumber::kMaxDigits) {
      digits[digitCount++] = digit;
    } else if (digit != '0') {
      droppedNonZero = true;
    }
  }

  void addExponentDigit(char digit) {
    if (exponent < 1000000000) exponent = exponent * 10 + (digit - '0');
  }

  /// Hands the collected digits over to `number`, whose digits they are.
  void finish(DecimalNumber* number) const {
    number->digitCount = digitCount;
    number->leading = leading;
    number->droppedNonZero = droppedNonZero;
    number->pointShift = pointShift;
    number->exponent = exponent;
  }
};

/// The double nearest to the number. False when it overflows or underflows
/// (its nearest double is infinite, zero or subnormal while the number is not
/// zero); `value` is then left as it was.
bool decimalToDouble(const DecimalNumber& number, double* value);

}  // namespace vormak
