/*
 * Runs a robot program through a whole battle and records it. runBattle starts the program, then
 * handshake agrees on names and options, and play alternates between an exchange of messages and
 * one step of the arena. Within exchange the robot's answers are recorded and then applied as
 * commands, so they take effect in the advance that follows. A failure sets record.problem and
 * returns early up to runBattle, which kills the robot.
 */
#include "sparring/battle.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sparring/robot_link.h"

namespace sparring {

namespace {

std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::vector<std::string> splitBlanks(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool parseReal(const std::string& text, double* value) {
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  // The whole word must be a number, so "5x" is refused. The empty text needs its own test because
  // there end equals the start, and isfinite is needed because strtod accepts "inf" and "nan".
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(*value);
}

const char* const kActionLabels[] = {"ATC!", "GIR!", "COL!", "GO!"};

/// A battle in progress: the arena, the link to the robot and the record.
struct Battle {
  // Held by reference, so the configuration must outlive the battle.
  const BattleConfig& config;
  Arena arena;
  RobotLink link;
  BattleRecord record;
  std::vector<std::string> warnings;  ///< for the next tick's messages
  std::string action;                 ///< the label of this tick's action

  /// Applies one command line of the robot.
  void apply(const std::string& line) {
    std::vector<std::string> words = splitBlanks(line);
    double a = 0, b = 0;
    // Stays false for an empty line, an unknown word, a wrong number of arguments or a bad number,
    // and all of these earn a warning.
    bool understood = false;
    if (words.empty()) {
    } else if (words[0] == "Print") {
      understood = true;
      for (const char* label : kActionLabels) {
        // The first label printed in a tick wins. Any other Print is accepted without effect.
        if (action.empty() && words.size() == 2 && words[1] == label) action = label;
      }
    } else if (words[0] == "Accelerate" && words.size() == 2 && parseReal(words[1], &a)) {
      accelerate(&arena, a);
      understood = true;
    } else if (words[0] == "Brake" && words.size() == 2 && parseReal(words[1], &a)) {
      brake(&arena, a);
      understood = true;
    } else if (words[0] == "RotateAmount" && words.size() == 4 && words[1] == "1" &&
               parseReal(words[2], &a) && parseReal(words[3], &b)) {
      rotate(&arena, a, b);
      understood = true;
    } else if (words[0] == "Shoot" && words.size() == 2 && parseReal(words[1], &a)) {
      shoot(&arena, a);
      understood = true;
    } else if ((words[0] == "RobotOption" && words.size() == 3) ||
               (words[0] == "Name" && words.size() >= 2) ||
               (words[0] == "Colour" && words.size() == 3)) {
      // Accepted here only to avoid a warning; handshake reads these lines from the record itself.
      understood = true;
    }
    if (!understood) warnings.push_back("Warning 1 Unknown message: " + line.substr(0, 60));
  }

  /// Sends `messages`, waits for the robot to take them all, applies what
  /// comes back. False, with the problem recorded, if the robot fails.
  bool exchange(int tick, const std::vector<std::string>& messages) {
    Exchange step;
    step.tick = tick;
    step.sent = messages;
    std::string text;
    for (const std::string& message : messages) text += message + "\n";
    // A failed send isn't acted on at once, so that the robot's last output is still collected and
    // recorded.
    bool sent = sendToRobot(&link, text, config.deadlineMs);
    WaitOutcome outcome = collectUntilBlocked(&link, &step.received, config.deadlineMs);
    // Recorded before the outcome is judged, so a failed exchange shows up in the record too.
    record.exchanges.push_back(step);
    std::string when = tick > 0 ? "in tick " + std::to_string(tick) : "before the battle";
    if (outcome == WaitOutcome::Flooded) {
      record.problem = "the robot wrote more than " + std::to_string(kMostLines) + " lines " +
                       when + ": it floods";
      return false;
    }
    if (outcome == WaitOutcome::TimedOut) {
      record.problem = "the robot did not answer " + when + " within " +
                       std::to_string(config.deadlineMs) + " ms: it hangs";
      return false;
    }
    if (outcome == WaitOutcome::Exited || !sent) {
      record.problem = "the robot ended early, " + when + ": it " + describeStatus(link.status);
      record.exitStatus = link.status;
      return false;
    }
    // Reached only when the exchange succeeded: commands from a robot that flooded, hung or ended
    // are not applied.
    for (const std::string& line : step.received) apply(line);
    return true;
  }

  bool handshake() {
    // Nothing is sent at first, because the robot has to open with its option lines.
    if (!exchange(0, {})) return false;
    // This reference points into record.exchanges and may dangle once the next exchange appends to
    // it, so it must not be used after that call.
    const std::vector<std::string>& options = record.exchanges.back().received;
    // rfind with position 0 tests for a prefix. Only the first line is checked, though two are
    // required.
    if (options.size() < 2 || options[0].rfind("RobotOption ", 0) != 0) {
      record.problem = "the robot did not start with its option lines";
      return false;
    }
    if (!exchange(0, {"Initialize 1"})) return false;
    for (const std::string& line : record.exchanges.back().received) {
      if (line.rfind("Name ", 0) == 0) record.robotName = line.substr(5);
      if (line.rfind("Colour ", 0) == 0) record.robotColour = line.substr(7);
    }
    // A name is required, while a missing colour is let through.
    if (record.robotName.empty()) {
      record.problem = "the robot gave no name on Initialize 1";
      return false;
    }
    return exchange(0, {"YourName " + record.robotName, "YourColour ABEEBB", "GameOption 0 1",
                        "GameOption 2 0.5", "GameOption 3 30", "GameOption 8 100", "GameStarts"});
  }

  std::vector<std::string> tickMessages(int tick, const TickEvents& events) {
    std::vector<std::string> messages;
    RadarReport radar = scanRadar(arena);
    messages.push_back("Radar " + number(radar.distance) + " " + std::to_string(radar.code) + " " +
                       number(radar.angle));
    messages.push_back("Info " + number(tick * 0.1) + " " + number(arena.robot.speed) + " 0");
    messages.push_back("Coordinates " + number(arena.robot.position.x) + " " +
                       number(arena.robot.position.y) + " " + number(arena.robot.heading));
    // Energy is sent in ticks 1, 11, 21 and so on.
    if (tick % 10 == 1) messages.push_back("Energy " + number(arena.robot.energy));
    if (tick == 1) messages.push_back("RobotsLeft 2");
    if (events.rotationReached) messages.push_back("RotationReached 1");
    for (auto [code, angle] : events.collisions) {
      messages.push_back("Collision " + std::to_string(code) + " " + number(angle));
    }
    for (const std::string& warning : warnings) messages.push_back(warning);
    record.warningsSent += static_cast<int>(warnings.size());
    // Cleared once queued, so each warning is sent a single time. Those raised during the
    // handshake go out in tick 1.
    warnings.clear();
    return messages;
  }

  void play(const std::function<void(int)>& progress) {
    TickEvents events;
    for (int tick = 1; tick <= config.ticks; ++tick) {
      // Positions are stored before the exchange and once more after the loop, so a battle played
      // to its end has one more position than actions: 600 ticks give 601 points and 600 labels.
      record.robotTrail.push_back(arena.robot.position);
      record.targetTrail.push_back(arena.target.position);
      action.clear();
      if (!exchange(tick, tickMessages(tick, events))) return;
      record.trailAction.push_back(action);
      // These events are kept for the next tick's messages, so the robot learns of a collision one
      // exchange after giving the command that led to it.
      events = advance(&arena);
      record.ticksPlayed = tick;
      progress(tick);
      if (arena.robot.energy <= 0 || !arena.target.alive) break;
    }
    record.robotTrail.push_back(arena.robot.position);
    record.targetTrail.push_back(arena.target.position);

    std::vector<std::string> farewell;
    if (arena.robot.energy <= 0) {
      record.outcome = "the robot ran out of energy; the target survived";
      if (!exchange(0, {"Dead"})) return;
    } else if (!arena.target.alive) {
      record.outcome = "the robot destroyed the target and survived";
      farewell.push_back("RobotsLeft 1");
    } else {
      record.outcome = "time is up: both survived";
    }
    farewell.push_back("GameFinishes");
    if (!exchange(0, farewell)) return;
    // ExitRobot bypasses exchange, which would report the robot's ending as a failure, although
    // here it is expected.
    Exchange last;
    last.sent = {"ExitRobot"};
    if (!sendToRobot(&link, "ExitRobot\n", config.deadlineMs)) {
      record.problem = "the robot ended before ExitRobot";
    }
    record.exitStatus = finishRobot(&link, &last.received, config.deadlineMs);
    record.exchanges.push_back(last);
    // The -1 has to be tested first, since it is no real wait status and the macros below would
    // misread it.
    if (record.exitStatus == -1) {
      record.problem = "the robot did not exit after ExitRobot and was killed";
    } else if (!WIFEXITED(record.exitStatus) || WEXITSTATUS(record.exitStatus) != 0) {
      record.problem = "after ExitRobot the robot " + describeStatus(record.exitStatus);
    }
  }
};

}  // namespace

BattleRecord runBattle(const BattleConfig& config, const std::function<void(int)>& progress) {
  // The initializers follow the order of Battle's fields, so reordering those means changing this
  // line too.
  Battle battle{config, makeArena(config.seed), {}, {}, {}, {}};
  battle.record.start = battle.arena;
  std::string error;
  if (!startRobot(config.robot, &battle.link, &error)) {
    battle.record.problem = error;
  } else if (battle.handshake()) {
    battle.play(progress);
  }
  if (!battle.record.problem.empty()) {
    // An outcome already decided is kept when only the farewell goes wrong.
    if (battle.record.outcome.empty()) battle.record.outcome = "the battle was stopped";
    killRobot(&battle.link);
  }
  battle.record.end = battle.arena;
  return battle.record;
}

}  // namespace sparring
