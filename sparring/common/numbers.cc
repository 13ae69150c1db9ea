// Numbers as the arena writes them.
#include "sparring/common/numbers.h"

#include <errno.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sparring {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

/// `magnitude` times 10^`decimals`, rounded to the nearest whole number
/// and half to even as the exact product would be; false where the
/// product is too large to be told exactly this way (or not a number).
///
/// The power is exact, and the product below 2^52 is within a quarter of
/// the exact one, and rounding keeps order while every whole and half
/// number there is a double. So a product strictly between two of them
/// comes of an exact product between the same two, and a whole one of an
/// exact product nearest to it. Only a product that is a half leaves the
/// rounding in doubt, and fma gives the sign of the exact remainder.
bool scaledExactly(double magnitude, int decimals, uint64_t* whole) {
  if (decimals < 0 || decimals > 9) return false;
  double power = kPowersOfTen[decimals];
  double product = magnitude * power;
  if (!(product < 4.0e15)) return false;
  uint64_t below = static_cast<uint64_t>(product);
  double fraction = product - static_cast<double>(below);  // exact
  if (fraction != 0.5) {
    *whole = below + (fraction > 0.5 ? 1 : 0);
    return true;
  }
  double beyondHalf = std::fma(magnitude, power, -product);
  *whole = below + (beyondHalf > 0 || (beyondHalf == 0 && (below & 1) != 0) ? 1 : 0);
  return true;
}

/// "00" to "99", for two digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

/// The last two digits of `*whole` just before `at`, taken off it.
char* twoDigitsBefore(char* at, uint64_t* whole) {
  at -= 2;
  memcpy(at, &kDigitPairs[2 * (*whole % 100)], 2);
  *whole /= 100;
  return at;
}

/// `whole` as a number with `decimals` decimals, written so as to end at
/// `end` (room for at least 32 bytes before it); where it begins.
char* fixedBefore(char* end, uint64_t whole, int decimals, bool negative) {
  // The digits from the last, with the point among them.
  char* at = end;
  int left = decimals;
  for (; left >= 2; left -= 2) at = twoDigitsBefore(at, &whole);
  if (left == 1) {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  if (decimals > 0) *--at = '.';
  while (whole >= 100) at = twoDigitsBefore(at, &whole);
  if (whole >= 10) {
    at = twoDigitsBefore(at, &whole);
  } else {
    *--at = static_cast<char>('0' + whole);
  }
  if (negative) *--at = '-';
  return at;
}

}  // namespace

void appendFixed(std::string* out, double value, int decimals) {
  uint64_t whole = 0;
  if (!scaledExactly(std::fabs(value), decimals, &whole)) {
    char text[400];
    auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out->append(text, static_cast<size_t>(done.ptr - text));
    return;
  }
  char text[32];
  char* at = fixedBefore(text + sizeof text, whole, decimals, std::signbit(value));
  out->append(at, static_cast<size_t>(text + sizeof text - at));
}

void appendShort(std::string* out, double value, int decimals) {
  uint64_t whole = 0;
  if (!scaledExactly(std::fabs(value), decimals, &whole)) {
    size_t start = out->size();
    appendFixed(out, value, decimals);
    if (out->find('.', start) != std::string::npos) {
      while (out->back() == '0') out->pop_back();
      if (out->back() == '.') out->pop_back();
    }
    if (out->compare(start, std::string::npos, "-0") == 0) out->erase(start, 1);
    return;
  }
  // Trailing zeros are no decimals of its: 2.5000 is 2.5, and -0.0000 is 0.
  while (decimals > 0 && whole % 10 == 0) {
    whole /= 10;
    --decimals;
  }
  char text[32];
  char* at = fixedBefore(text + sizeof text, whole, decimals, std::signbit(value) && whole != 0);
  out->append(at, static_cast<size_t>(text + sizeof text - at));
}

std::string fixedDecimals(double value, int decimals) {
  std::string out;
  appendFixed(&out, value, decimals);
  return out;
}

std::string shortDecimals(double value, int decimals) {
  std::string out;
  appendShort(&out, value, decimals);
  return out;
}

std::string printed(const char* pattern, ...) {
  char text[512];
  va_list values;
  va_start(values, pattern);
  vsnprintf(text, sizeof text, pattern, values);
  va_end(values);
  return text;
}

std::string hex64(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool parseCount(const std::string& text, long long lowest, long long* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  *value = strtoll(text.c_str(), &end, 10);
  return *end == '\0' && errno == 0 && *value >= lowest && *value <= 1000000000;
}

bool parseSeeds(const std::string& text, uint64_t* first, uint64_t* last) {
  size_t dash = text.find('-');
  long long a = 0, b = 0;
  bool numbers = dash == std::string::npos ? parseCount(text, 0, &a) && parseCount(text, 0, &b)
                                           : parseCount(text.substr(0, dash), 0, &a) &&
                                                 parseCount(text.substr(dash + 1), 0, &b);
  if (!numbers) return false;
  *first = static_cast<uint64_t>(a);
  *last = static_cast<uint64_t>(b);
  return true;
}

}  // namespace sparring
