#pragma once
// The one number format of the robot's command lines: C's "%g", six
// significant digits, "C" locale ("1.192", "inf", "-0", "1e-05").

#include <cstddef>

namespace vormak {

/// Room that formatReal needs for any double.
constexpr size_t kRealTextCapacity = 32;

/// Writes `value` into `out` and returns the number of bytes written. Most
/// values that the robot writes take an exact fast path; the rest, and every
/// doubtful rounding, go through std::to_chars.
size_t formatReal(double value, char* out);

}  // namespace vormak
