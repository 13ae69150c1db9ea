// A battle's transcript and replay, written in one pass over its rounds.
#include "sparring/records/record_files.h"

#include "sparring/common/files.h"
#include "sparring/records/file_names.h"
#include "sparring/records/replay.h"
#include "sparring/records/report.h"

namespace sparring {

bool writeTranscriptAndReplay(const std::string& outDir, const BattleConfig& config,
                              const BattleRecord& record, std::string* error) {
  WholeFile transcript, replay;
  if (!openWhole(fileIn(outDir, kTranscriptFile), &transcript, error)) return false;
  if (!openWhole(fileIn(outDir, kReplayFile), &replay, error)) {
    dropWhole(&transcript);
    return false;
  }
  // Room for a block and a round more, and for the replay's frames, made
  // before its first round.
  transcript.pending.reserve(2 * kWholeFileBlock);
  replay.pending.reserve(replayHeadBytes(record) + 2 * kWholeFileBlock);
  ReplayLines lines;
  appendReplayHead(&replay.pending, config, record, &lines);
  for (const Round& round : record.rounds) {
    appendTranscriptRound(&transcript.pending, round);
    appendReplayRound(&replay.pending, round, &lines);
    writeSome(&transcript);
    writeSome(&replay);
  }
  appendTranscriptEnd(&transcript.pending, record);
  appendReplayEnd(&replay.pending);
  if (!closeWhole(&transcript, error)) {
    dropWhole(&replay);
    return false;
  }
  return closeWhole(&replay, error);
}

}  // namespace sparring
