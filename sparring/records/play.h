#pragma once
// One battle played and its files written: what `sparring ROBOT...` does,
// and what each battle of a league does, played back to back by the
// league's workers (worker.h); and the writing of a played battle's files,
// which the check's battles use too.

#include <signal.h>

#include <optional>

#include "sparring/records/battle_result.h"
#include "sparring/records/options.h"

namespace sparring {

/// Which of a battle's files are written besides its summary, picture and
/// result.json: the transcript and the replay, always, only where a robot
/// misbehaved, or never.
enum class Keep { Transcripts, Failures, None };

/// How a battle played into a folder ended.
enum class BattleEnd {
  Played,      ///< played to its end, its files written
  Problem,     ///< played and written, and a robot had a problem where --strict fails it
  HostFailed,  ///< the host could not play it (it ran out of descriptors, say): no files
  NotWritten,  ///< played, but its files could not be written
  Unplayable,  ///< it could not be played (a robot never started, its CPU not had): its files say
               ///< why
  Stopped,     ///< a signal stopped it, its results so far written
};

/// What came of a battle played into a folder: how it ended, the signal
/// that stopped it, and the results written to its result.json, if they
/// were (so a league's worker makes its line of them, and reads nothing
/// back).
struct PlayedBattle {
  BattleEnd end = BattleEnd::Played;
  int signal = 0;  ///< for Stopped
  std::optional<BattleResult> result;
  std::string transcriptHash;  ///< with options.hashTranscript: its transcript's SHA-256
};

/// sparring's exit status for a battle that ended so.
int exitStatusOf(const PlayedBattle& played);

/// Plays the battle of `options` (its robots given, its target settled) and
/// writes its files into options.outDir, which must exist. `stop`, once set
/// by a signal, ends the battle where it is. With `speak`, the summary goes
/// to standard output and each robot's problem to standard error, and on a
/// terminal the progress; without, only why its files could not be written,
/// as a bare line on standard error.
PlayedBattle playBattle(BattleOptions options, Keep keep, const volatile sig_atomic_t* stop,
                        bool speak);

/// Writes the files of a battle played with `options` into options.outDir,
/// which must exist: its summary (also into `summary`), picture and
/// result.json, and with `transcripts` its transcript, replay and logs.
/// False, with `error` told why, if one cannot be written.
bool writeBattleFiles(const BattleOptions& options, const BattleRecord& record, bool transcripts,
                      std::string* summary, std::string* error,
                      std::optional<BattleResult>* written = nullptr);

}  // namespace sparring
