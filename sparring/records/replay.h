#pragma once
// The replay of a battle: one self-contained HTML page (its script, style
// and the battle's record inside it, nothing fetched) that plays the battle
// back in a browser, tick by tick. The record is kept compact: for every
// game each robot's position, heading and energy as one array each, the
// items with the frame they vanish in, the shots with the frames they fly
// in, and the lines of every round as text.

#include <string>

#include "sparring/battle/battle.h"

namespace sparring {

/// The page of the battle.
std::string replayText(const BattleConfig& config, const BattleRecord& record);

/// The page itself, with the mark where the record goes.
extern const char* const kReplayPage;

}  // namespace sparring
