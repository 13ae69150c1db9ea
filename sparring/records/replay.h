#pragma once
// The replay of a battle: one self-contained HTML page (its script, style
// and the battle's record inside it, nothing fetched) that plays the battle
// back in a browser, tick by tick. The record is kept compact: for every
// game each robot's position, heading and energy as one array each, the
// items with the frame they vanish in, the shots with the frames they fly
// in, and the lines of every round as text.

#include <string>
#include <vector>

#include "sparring/battle/battle.h"

namespace sparring {

/// The page of the battle.
std::string replayText(const BattleConfig& config, const BattleRecord& record);

/// Where a page made a round at a time stands in its rounds' lines.
struct ReplayLines {
  std::vector<int> firsts, lasts;  ///< each game's first and last frame
  bool first = true;               ///< no line is in it yet
  std::string heading;             ///< room for a round's heading, kept from round to round
};

/// The page a round at a time, each part at the end of `out`: all but the
/// rounds' lines; then each round's lines; then the end.
void appendReplayHead(std::string* out, const BattleConfig& config, const BattleRecord& record,
                      ReplayLines* lines);
void appendReplayRound(std::string* out, const Round& round, ReplayLines* lines);
void appendReplayEnd(std::string* out);
/// About how many bytes the page takes but its rounds' lines.
size_t replayHeadBytes(const BattleRecord& record);

/// The page itself, with the mark where the record goes.
extern const char* const kReplayPage;

}  // namespace sparring
