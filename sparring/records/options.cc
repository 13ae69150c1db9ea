// A battle's options on the command line.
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

OptionRead takeBattleOption(const std::vector<std::string>& args, size_t* i,
                            BattleOptions* options) {
  const std::string& arg = args[*i];
  BattleConfig& config = options->config;
  bool hasValue = *i + 1 < args.size();
  const std::string value = hasValue ? args[*i + 1] : "";
  long long n = 0;
  auto count = [&](long long lowest, auto store) {
    if (!hasValue || !parseCount(value, lowest, &n)) return OptionRead::Wrong;
    store();
    ++*i;
    return OptionRead::Taken;
  };
  if (arg == "--seed") return count(0, [&] { config.seed = static_cast<uint64_t>(n); });
  if (arg == "--ticks") return count(1, [&] { config.ticks = static_cast<int>(n); });
  if (arg == "--games") return count(1, [&] { config.games = static_cast<int>(n); });
  if (arg == "--deadline-ms") return count(1, [&] { config.deadlineMs = static_cast<int>(n); });
  if (arg == "--backstop-ms") return count(1, [&] { config.backstopMs = static_cast<int>(n); });
  if (arg == "--think-limit-ms") {
    return count(1, [&] { config.thinkLimitMs = static_cast<int>(n); });
  }
  if (arg == "--cpu" && value == "any") {
    config.cpu = kCpuAny;
    ++*i;
    return OptionRead::Taken;
  }
  if (arg == "--cpu") {
    OptionRead read = count(0, [&] { config.cpu = static_cast<int>(n); });
    return read == OptionRead::Taken && n >= CPU_SETSIZE ? OptionRead::Wrong : read;
  }
  if (arg == "--target" || arg == "--no-target") {
    options->target = arg == "--target";
    return OptionRead::Taken;
  }
  if (arg == "--strict") {
    options->strict = true;
    return OptionRead::Taken;
  }
  if (arg == "--out") {
    if (!hasValue) return OptionRead::Wrong;
    options->outDir = value;
    ++*i;
    return OptionRead::Taken;
  }
  return OptionRead::NotMine;
}

}  // namespace sparring
