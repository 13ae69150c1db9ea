// Numbers as the arena writes them.
#include "sparring/common/numbers.h"

#include <errno.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace sparring {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

/// `magnitude` times 10^`decimals`, rounded to the nearest whole number
/// and half to even as the exact product would be; false where the
/// product is too large to be told exactly this way (or not a number).
/// The power is exact, and fma gives the sign of the exact product minus
/// a whole or half number, which is all the rounding needs.
bool scaledExactly(double magnitude, int decimals, uint64_t* whole) {
  if (decimals < 0 || decimals > 9) return false;
  double power = kPowersOfTen[decimals];
  double product = magnitude * power;
  if (!(product < 4.0e15)) return false;  // below 2^52, so that r + 0.5 is exact
  double r = std::floor(product);
  if (std::fma(magnitude, power, -r) < 0) {
    r -= 1;
  } else if (std::fma(magnitude, power, -(r + 1)) >= 0) {
    r += 1;
  }
  double beyondHalf = std::fma(magnitude, power, -(r + 0.5));
  *whole = static_cast<uint64_t>(r);
  if (beyondHalf > 0 || (beyondHalf == 0 && (*whole & 1) != 0)) ++*whole;
  return true;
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
  // The digits from the last, with the point among them.
  char text[32];
  char* at = text + sizeof text;
  for (int i = 0; i < decimals; ++i, whole /= 10) *--at = static_cast<char>('0' + whole % 10);
  if (decimals > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  if (std::signbit(value)) *--at = '-';
  out->append(at, static_cast<size_t>(text + sizeof text - at));
}

void appendShort(std::string* out, double value, int decimals) {
  size_t start = out->size();
  appendFixed(out, value, decimals);
  if (out->find('.', start) != std::string::npos) {
    while (out->back() == '0') out->pop_back();
    if (out->back() == '.') out->pop_back();
  }
  if (out->compare(start, std::string::npos, "-0") == 0) out->erase(start, 1);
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
