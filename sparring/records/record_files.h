#pragma once
// A battle's transcript and replay written into its folder together, in
// one pass over its rounds and each a block at a time, so that neither is
// ever held whole in memory: byte for byte what transcriptText and
// replayText make, each file whole or not there.

#include <string>

#include "sparring/battle/battle.h"

namespace sparring {

/// Writes kTranscriptFile and kReplayFile into `outDir`; false if either
/// cannot be, with `error` told why (the transcript may stand then).
bool writeTranscriptAndReplay(const std::string& outDir, const BattleConfig& config,
                              const BattleRecord& record, std::string* error);

}  // namespace sparring
