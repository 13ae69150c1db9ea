#pragma once
// A battle host of scripted robots, for tests: each robot a function from
// the lines of a round to what it answers and how the wait on it ends, in
// memory, so that the protocol's cases run with no process and no clock.

#include <functional>
#include <string>
#include <vector>

#include "sparring/battle/battle_host.h"

namespace sparring::testing {

/// What a scripted robot does with one round.
struct ScriptedAnswer {
  std::vector<std::string> lines{};            ///< written to standard output
  WaitOutcome outcome = WaitOutcome::Waiting;  ///< how the wait on it ends
  ExitOutcome exit = ExitOutcome::Exited;      ///< after ExitRobot: how the wait for its end ends
  int status = 0;                              ///< its wait status, once it has ended
  std::vector<std::string> log{};              ///< lines written to standard error
  std::vector<size_t> longLines{};             ///< lines dropped for their length
  long long thinkNs = 1000;                    ///< its CPU time in the round
};

using Script = std::function<ScriptedAnswer(const std::vector<std::string>& lines)>;

struct ScriptedRobot {
  Script script{};
  std::string startError{};  ///< if not empty, it cannot be started
  BoxBound bound = BoxBound::None;
  /// What it writes when its input ends before ExitRobot: a buffered
  /// robot's held-back lines.
  std::vector<std::string> atEndOfInput{};
  bool livesOnAfterInput = false;  ///< it does not end when its input ends
  bool leavesProcesses = false;    ///< what it started runs on after it ends
  /// What the host saw: the lines of each round it was sent; whether it
  /// was ended.
  std::vector<std::vector<std::string>> heard{};
  bool ended = false;
  std::string pending{};
  ScriptedAnswer last{};
};

/// The host whose calls run `robots`, which must outlive it.
BattleHost scriptedHost(std::vector<ScriptedRobot>* robots);

/// A robot that plays by the protocol and does nothing else: its option
/// lines, `Name NAME` and a colour, and exit 0 on ExitRobot. `onTick`, if
/// given, answers each tick's messages instead.
Script politeRobot(const std::string& name,
                   std::function<ScriptedAnswer(const std::vector<std::string>&)> onTick = {});

/// The wait status of a process that exited with `code`, and of one killed
/// by `signal`.
int exitedStatus(int code);
int killedStatus(int signal);

}  // namespace sparring::testing
