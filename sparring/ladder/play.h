#pragma once
// A ladder played: battles each where its schedule says (schedule.h),
// several side by side (window.h), boxed as every battle is, each played
// by a worker of its own (league/worker.h) that keeps its boxes' seats from
// one battle to the next, its result counted in the store once. A battle
// left playing by a run that was stopped or killed is played again; a
// battle the host failed counts against nobody and is played again at the
// next play; a stop ends play once the battles under way end, and they are
// given back. A ladder is played by one play at a time: another is
// refused, saying so.

#include <signal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sparring/common/siphash.h"
#include "sparring/ladder/schedule.h"
#include "sparring/ladder/store.h"
#include "sparring/process/descriptors.h"
#include "sparring/records/play.h"

namespace sparring {

struct LadderPlay {
  int battles = 0;   ///< to play at most; 0: until stopped or none can be
  int jobs = 1;      ///< workers, each a battle at a time
  int ticks = 1000;  ///< of each game at most
  int games = 1;     ///< of each battle
  SipKey secret;     ///< the key of the robots' seeds
  Keep keep = Keep::Failures;
  bool noBox = false;  ///< every robot unboxed: only for robots one trusts
  BoxBounds bounds;    ///< every boxed robot's
  /// Its battles are played by workers elsewhere (worker_play.h): this
  /// play plans them and counts what the workers hand in.
  bool remote = false;
};

/// The seed a ladder's schedule draws its ties from: its "seed" setting,
/// made at random and kept the first time it is asked for.
bool ladderSeed(const LadderStore& store, uint64_t* seed, std::string* error);

/// The key of the robots' seeds in the ladder's battles: its own
/// "battle_secret" setting, the same for every machine that plays for it
/// (made with the ladder); `found` false for a ladder made without one,
/// whose battles are keyed by the player's own secret.
bool ladderSecret(const LadderStore& store, SipKey* secret, bool* found, std::string* error);

/// Makes the ladder's "battle_secret" at random.
bool makeLadderSecret(const LadderStore& store, std::string* error);

/// The most battles the ladder plays at once: its "at_once" setting.
bool ladderAtOnce(const LadderStore& store, int* atOnce, std::string* error);

/// Holds the ladder in `dir` for this process's play, in `lock`, until it
/// ends however it ends; false, saying who plays it, where another does.
bool holdLadderPlay(const std::string& dir, Fd* lock, std::string* error);

/// Plays the ladder in `dir` on `store` as `play` says, until `stop` is
/// set; the exit status for sparring. What each battle did is told to
/// `tell` as it is counted, a line each.
int playLadder(const LadderStore& store, const std::string& dir, const LadderPlay& play,
               const volatile sig_atomic_t* stop,
               const std::function<void(const std::string&)>& tell, std::string* error);

}  // namespace sparring
