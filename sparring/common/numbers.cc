// Numbers as the arena writes them.
#include "sparring/common/numbers.h"

#include <errno.h>
#include <stdlib.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace sparring {

std::string fixedDecimals(double value, int decimals) {
  char text[400];
  auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, done.ptr);
}

std::string shortDecimals(double value, int decimals) {
  std::string out = fixedDecimals(value, decimals);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out == "-0" ? std::string(1, '0') : out;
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
