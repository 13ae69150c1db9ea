#pragma once
// What a battle shows: the transcript of every exchange, a summary, and an
// SVG picture of the arena with the robot's trail coloured by its action.

#include <ostream>

#include "sparring/battle.h"

namespace sparring {

/// Tick by tick, what was sent ("> ") and what came back ("< ").
void writeTranscript(const BattleRecord& record, std::ostream& out);

void writeSummary(const BattleRecord& record, std::ostream& out);

void writePicture(const BattleRecord& record, std::ostream& out);

}  // namespace sparring
