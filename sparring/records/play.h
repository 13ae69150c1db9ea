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

/// Plays the battle of `options` (its robots given, its target settled) and
/// writes its files into options.outDir, which must exist. `stop`, once set
/// by a signal, ends the battle where it is. With `speak`, the summary goes
/// to standard output and each robot's problem to standard error, and on a
/// terminal the progress; without, only why its files could not be written,
/// as a bare line on standard error. Returns sparring's exit status for it;
/// `written`, when given, gets the results written to result.json, if they
/// were (so a league's worker makes its line of them, and reads nothing
/// back).
int playBattle(BattleOptions options, Keep keep, const volatile sig_atomic_t* stop, bool speak,
               std::optional<BattleResult>* written = nullptr);

/// Writes the files of a battle played with `options` into options.outDir,
/// which must exist: its summary (also into `summary`), picture and
/// result.json, and with `transcripts` its transcript, replay and logs.
/// False, with `error` told why, if one cannot be written.
bool writeBattleFiles(const BattleOptions& options, const BattleRecord& record, bool transcripts,
                      std::string* summary, std::string* error, std::optional<BattleResult>* written = nullptr);

}  // namespace sparring
