#pragma once
// What a battle shows: the transcript of every round, a summary table, an
// SVG picture of each game with every robot's trail in its own colour, and
// the results as JSON for programs to read.

#include <ostream>
#include <string>
#include <vector>

#include "sparring/battle/battle.h"
#include "sparring/records/file_names.h"

namespace sparring {

/// Round by round, what each robot was sent ("1> "), answered ("1< ") and
/// wrote to its log meanwhile ("1! "), marked with the robot's number.
void writeTranscript(const BattleRecord& record, std::ostream& out);

/// The table of the battle; `logsKept` says whether the robots' logs are
/// written beside it, under `logFileName`.
void writeSummary(const BattleConfig& config, const BattleRecord& record, std::ostream& out,
                  bool logsKept = true);

/// A robot's think time over the rounds it answered, in microseconds.
struct ThinkTime {
  double mean = 0;
  unsigned p99 = 0, max = 0;
};
ThinkTime thinkTime(const RobotResult& robot);

/// A robot's log as its file holds it: what was kept, and how much more
/// was dropped.
std::string logText(const RobotResult& robot);

void writePicture(const BattleRecord& record, std::ostream& out);

/// {"seed", "games", "ticks", "robots": [{"number", "program", "name", ...}]}
void writeResultJson(const BattleConfig& config, const BattleRecord& record, std::ostream& out);

/// The colours the robots are drawn in: each its own, unless it gave none
/// or an earlier robot has it already.
std::vector<std::string> drawingColours(const BattleRecord& record);

}  // namespace sparring
