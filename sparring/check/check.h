#pragma once
// `sparring check ROBOT`: a new robot tried the way the arena will try it,
// with what is wrong said in plain words. It plays the robot against a
// sparring partner and the target, boxed as a league boxes it, over two
// games long enough to meet: its option lines, its name and colour on
// Initialize 1, its answers to GameStarts and to each tick (and whether it
// stopped answering), the lines it wrote that are no command, its log (the
// last lines of it shown with a failure), its exit on ExitRobot. It plays
// the same battle again, to see whether the robot answers the same. Then
// it starts the robot once more and ends its input after
// Initialize 1, to see whether its lines arrive while it waits (or only as
// it exits: its output is buffered), whether it exits when its input ends,
// and whether it leaves processes behind. Each finding that is not plainly
// fine names the README section that explains it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sparring/battle/battle.h"
#include "sparring/battle/battle_host.h"
#include "sparring/common/siphash.h"
#include "sparring/process/robot_command.h"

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

/// How the check plays its battle.
struct CheckSettings {
  int ticks = 300;     ///< of each of its two games at most
  uint64_t seed = 1;   ///< the battle's
  std::string outDir;  ///< where its battles' folders are kept; "" for nowhere
  SipKey secret;       ///< the key of the robots' seeds
};

/// What the check plays on: its battles, and its probes, each over a host
/// of its robot alone (robot 0), started anew, and all of it ended after.
/// The entry routine binds them to processes (`processCheckHost`); tests
/// may bind them to scripted robots.
struct CheckHost {
  std::function<BattleRecord(const BattleConfig& config)> battle;
  std::function<void(const RobotCommand& robot,
                     const std::function<void(const BattleHost& host)>& use)>
      probe;
};

/// The check's host over child processes, as battles are played.
CheckHost processCheckHost();

/// Tries `robot` in a battle of two games against `partner` (none if its
/// program is "") and the target, twice, and the probes after it, on `host`.
CheckReport checkRobot(const RobotCommand& robot, const RobotCommand& partner,
                       const CheckSettings& settings, const CheckHost& host);

/// The sparring partner a check plays against: vormak, where it is beside
/// sparring's own program (or one folder up, as in a build); none if it is
/// not there.
RobotCommand checkPartner();

/// The report as `sparring check` prints it, a line a finding and a
/// verdict.
std::string formatCheck(const RobotCommand& robot, const CheckReport& report);

}  // namespace sparring
