// A battle's options as the words of its command line.
#include "sparring/records/options.h"

namespace sparring {

namespace {

/// A robot as the command line gives it: a plain path, or --robot and
/// its keys.
void addRobot(const RobotCommand& robot, bool allUnboxed, std::vector<std::string>* words) {
  // True only for an unboxed robot among boxed ones. Where every robot is unboxed, --no-box speaks
  // for all of them and a plain path is enough again.
  bool unboxedAlone = !robot.boxed && !allUnboxed;
  if (!robot.described && !unboxedAlone) {
    words->push_back(robot.program);
    return;
  }
  words->push_back("--robot");
  words->push_back("cmd=" + robot.program);
  // The whole argument list travels inside one word: shellLine joins it here, and a caller that
  // passes the finished words to shellLine quotes it once more.
  if (!robot.args.empty()) words->push_back("args=" + shellLine(robot.args));
  if (!robot.dir.empty()) words->push_back("dir=" + robot.dir);
  if (!robot.label.empty()) words->push_back("label=" + robot.label);
  if (unboxedAlone) words->push_back("box=no");
  for (const std::string& path : robot.readOnly) words->push_back("ro=" + path);
  for (const std::string& pair : robot.environment) words->push_back("env=" + pair);
}

}  // namespace

std::vector<std::string> battleArguments(const BattleOptions& options) {
  const BattleConfig& config = options.config;
  const BattleConfig defaults;
  std::vector<std::string> words = {"--seed",
                                    std::to_string(config.seed),
                                    "--games",
                                    std::to_string(config.games),
                                    "--ticks",
                                    std::to_string(config.ticks),
                                    config.target ? "--target" : "--no-target"};
  // Gives an option only where its value differs from the default, so a battle on standard limits
  // keeps a short command line.
  auto add = [&](const char* name, long long value, long long otherwise) {
    if (value == otherwise) return;
    words.push_back(name);
    words.push_back(std::to_string(value));
  };
  add("--deadline-ms", config.deadlineMs, defaults.deadlineMs);
  add("--start-ms", config.startMs, defaults.startMs);
  add("--backstop-ms", config.backstopMs, defaults.backstopMs);
  add("--think-limit-ms", config.thinkLimitMs, defaults.thinkLimitMs);
  // Starts false for an empty list, so a battle without robots never yields --no-box. One boxed
  // robot is enough to turn it false.
  bool allUnboxed = !config.robots.empty();
  for (const RobotCommand& robot : config.robots) allUnboxed = allUnboxed && !robot.boxed;
  if (allUnboxed) {
    words.push_back("--no-box");
  } else {
    // One set of bounds, the first robot's, is given for the whole battle. Without robots it
    // equals `standard`, and none of the four options appears.
    const BoxBounds bounds = config.robots.empty() ? BoxBounds{} : config.robots[0].bounds;
    const BoxBounds standard;
    add("--memory-mb", bounds.memoryMb, standard.memoryMb);
    add("--tasks", bounds.tasks, standard.tasks);
    add("--files", bounds.files, standard.files);
    add("--tmp-mb", bounds.tmpMb, standard.tmpMb);
  }
  for (const RobotCommand& robot : config.robots) addRobot(robot, allUnboxed, &words);
  return words;
}

std::string shellLine(const std::vector<std::string>& words) {
  std::string line;
  // A space goes before each word but the first, which is known by the line still being empty.
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + shellWord(word);
  return line;
}

}  // namespace sparring
