// Whole numbers as the command line gives them.
#include "sparring/records/options.h"

#include <errno.h>
#include <sched.h>

#include <cstdlib>

namespace sparring {

bool parseCount(const std::string& text, long long lowest, long long* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  *value = strtoll(text.c_str(), &end, 10);
  return *end == '\0' && errno == 0 && *value >= lowest && *value <= 1000000000;
}

}  // namespace sparring
