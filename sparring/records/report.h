#pragma once
// What a battle shows: the transcript of every round, a summary table, an
// SVG picture of each game with every robot's trail in its own colour
// (result.json is the result format's: battle_result.h).

#include <ostream>
#include <string>
#include <vector>

#include "sparring/battle/battle.h"
#include "sparring/records/battle_result.h"
#include "sparring/records/file_names.h"

namespace sparring {

/// Round by round, what each robot was sent ("1> "), answered ("1< ") and
/// wrote to its log meanwhile ("1! "), marked with the robot's number.
std::string transcriptText(const BattleRecord& record);
/// The transcript a round at a time: a round's part, at the end of `text`;
/// after the last round, the end.
void appendTranscriptRound(std::string* text, const Round& round);
void appendTranscriptEnd(std::string* text, const BattleRecord& record);

/// The table of the battle; `logsKept` says whether the robots' logs are
/// written beside it, under `logFileName`.
void writeSummary(const BattleConfig& config, const BattleRecord& record, std::ostream& out,
                  bool logsKept = true);

/// A robot's log as its file holds it: what was kept, and how much more
/// was dropped.
std::string logText(const RobotResult& robot);

void writePicture(const BattleRecord& record, std::ostream& out);

/// The colours the robots are drawn in: each its own, unless it gave none
/// or an earlier robot has it already.
std::vector<std::string> drawingColours(const BattleRecord& record);

}  // namespace sparring
