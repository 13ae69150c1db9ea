#pragma once
// The seam under a battle: the calls a battle makes on whatever runs its
// robots. It starts each robot, sends it a round's text, waits for a
// round's robots in lockstep, collects what each wrote meanwhile, waits
// for one to exit after ExitRobot, and ends it. The process host
// (process_host.h) makes them on child processes over pipes, as a server
// does; a test may make them on scripted robots in memory, so that the
// protocol's cases need no process and no clock.
//
// Robots are known by their numbers, from 0. A battle calls `start` once
// for each, then for each round `send` to each robot in it and `wait` for
// all of them, then `collect` of each; `end` and `log` may come at any
// time after `start`, `end` more than once.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sparring/box/groups.h"
#include "sparring/host/lockstep.h"

namespace sparring {

/// What one robot wrote since its round's text was sent.
struct Answer {
  std::vector<std::string> received;  ///< its whole lines to standard output
  std::vector<std::string> logged;    ///< the lines of its log (standard error)
  std::vector<size_t> longLines;      ///< the length of each line dropped for its length
  long long thinkNs = -1;             ///< its CPU time in the round, if it was seen waiting
  int status = 0;                     ///< its wait status, once it has ended
};

/// What a robot wrote to standard error over the battle.
struct RobotLog {
  std::string kept;  ///< up to the bound of what is kept
  size_t bytes = 0;  ///< all of it, kept or not
};

struct BattleHost {
  /// Starts robot `robot`; false, saying why in `error`, if it cannot be,
  /// with `ours` set where that is the host's own failure (it ran out of
  /// descriptors), not the robot's. Boxed, `enforced` says what holds each
  /// bound of its box.
  std::function<bool(int robot, std::string* error, BoxEnforcement* enforced, bool* ours)> start;
  /// Starts a round for `robot`: what it writes from now on answers `text`.
  std::function<void(int robot, const std::string& text)> send;
  /// Waits in lockstep for every robot in `robots` to read all of its round
  /// and wait for input again, or fail; an outcome for each into `outcomes`.
  std::function<void(const std::vector<int>& robots, std::vector<WaitOutcome>* outcomes)> wait;
  /// Closes its input (after ExitRobot) and waits for it to end.
  std::function<ExitOutcome(int robot)> waitExit;
  /// What it wrote in the round; with `all`, the last line of its log
  /// whether or not it has ended yet.
  std::function<Answer(int robot, bool all)> collect;
  /// The bound of its box it ran into, if any.
  std::function<BoxBound(int robot)> bound;
  /// Ends it and everything it started; its wait status.
  std::function<int(int robot)> end;
  /// For the check's probes, which keep the one wall-clock time the check
  /// has: waits at most `seconds` for it to end, its input left open, or
  /// with `closing` closed first, what it writes meanwhile kept for
  /// `collect` (and its status there); whether it ended.
  std::function<bool(int robot, long long seconds, bool closing)> exitWithin;
  /// Whether it left processes of its running as it ended.
  std::function<bool(int robot)> leftRunning;
  std::function<RobotLog(int robot)> log;
};

}  // namespace sparring
