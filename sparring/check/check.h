#pragma once
// `sparring check ROBOT`: a new robot tried the way the arena will try it,
// with what is wrong said in plain words. It plays the robot alone against
// the target for a short battle, as any battle would: its option lines,
// its name and colour on Initialize 1, its answers to GameStarts and to
// each tick, the lines it wrote that are no command, its log, its exit on
// ExitRobot. Then it starts the robot once more and ends its input after
// Initialize 1, to see whether its lines arrive while it waits (or only as
// it exits: its output is buffered), whether it exits when its input ends,
// and whether it leaves processes behind. Each finding that is not plainly
// fine names the README section that explains it.

#include <string>
#include <vector>

#include "sparring/host/robot_command.h"

namespace sparring {

struct Finding {
  enum class Kind { Ok, Note, Warning, Failure };
  Kind kind = Kind::Ok;
  std::string text;
};

struct CheckReport {
  std::vector<Finding> findings;
  bool passed() const;  ///< no failure among them
};

/// Tries `robot` in a battle of `ticks` ticks and the probe after it.
CheckReport checkRobot(const RobotCommand& robot, int ticks);

/// The report as `sparring check` prints it, a line a finding and a
/// verdict.
std::string formatCheck(const RobotCommand& robot, const CheckReport& report);

}  // namespace sparring
