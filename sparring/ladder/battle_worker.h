#pragma once
// A worker process that plays a ladder's battles from their orders
// (battle_order.h), one after another, boxed as the play says, keeping its
// boxes' seats from one battle to the next: the same for the ladder's own
// play on this machine and for a worker that plays for a ladder elsewhere.
// It ends with the process that started it.

#include <signal.h>

#include <string>

#include "sparring/ladder/play.h"
#include "sparring/league/worker.h"

namespace sparring {

/// Starts `worker`, playing in the ladder folder `dir` (its robots' kept
/// files) as `play` says, each battle's transcript hashed where
/// `hashTranscript` is set; its signals are set to `signals`, and `here` is
/// the folder sparring runs in. False, saying why, where it cannot start.
bool startBattleWorker(const std::string& dir, const LadderPlay& play, bool hashTranscript,
                       const std::string& here, const volatile sig_atomic_t* stop,
                       const sigset_t& signals, Worker* worker, std::string* error);

}  // namespace sparring
