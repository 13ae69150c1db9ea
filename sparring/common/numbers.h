#pragma once
// Numbers as the arena writes and reads them, each form in one place: with
// a fixed number of decimals (the messages robots are sent), with trailing
// zeros dropped (the replay's frames), through a printf pattern (tables and
// summaries), as 16 hexadecimal digits (hashes), and whole numbers as the
// command line and the batch systems give them; and the z of a 95% interval.

#include <cstdint>
#include <string>

namespace sparring {

/// `value` with exactly `decimals` decimals, as "%.4f" writes it for 4.
std::string fixedDecimals(double value, int decimals);
/// The same, added to the end of `out`.
void appendFixed(std::string* out, double value, int decimals);

/// `value` with at most `decimals` decimals and no trailing zeros; never "-0".
std::string shortDecimals(double value, int decimals);
/// The same, added to the end of `out`.
void appendShort(std::string* out, double value, int decimals);

/// `pattern` filled in as printf fills it, at most 511 bytes out; the
/// compiler checks every value against the pattern.
[[gnu::format(printf, 1, 2)]] std::string printed(const char* pattern, ...);

/// 16 lower-case hexadecimal digits.
std::string hex64(uint64_t value);

/// A whole number from `text`, from `lowest` to a billion; false if it is not one.
bool parseCount(const std::string& text, long long lowest, long long* value);

/// A range of seeds, "A-B" or one seed "A", each a whole number from 0 to a
/// billion; false if it is not one (the first may come after the last).
bool parseSeeds(const std::string& text, uint64_t* first, uint64_t* last);

/// The 97.5th percentile of the normal distribution: the z of a 95% interval.
constexpr double kZ95 = 1.959963984540054;

}  // namespace sparring
