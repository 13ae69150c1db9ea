#pragma once
// A ladder played: battle after battle, each the one its schedule says
// (schedule.h), boxed as every battle is, its result counted in the store
// once. A battle left playing by a run that was stopped or killed is played
// again; a battle the host failed counts against nobody and is played
// again; a stop ends play after the battle under way, which is given back.
// A ladder is played by one play at a time: another is refused, saying so.

#include <signal.h>

#include <cstdint>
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
  int ticks = 1000;  ///< of each game at most
  int games = 1;     ///< of each battle
  SipKey secret;     ///< the key of the robots' seeds
  Keep keep = Keep::Failures;
  bool noBox = false;  ///< every robot unboxed: only for robots one trusts
  BoxBounds bounds;    ///< every boxed robot's
};

/// The seed a ladder's schedule draws its ties from: its "seed" setting,
/// made at random and kept the first time it is asked for.
bool ladderSeed(const LadderStore& store, uint64_t* seed, std::string* error);

/// What the battles done so far left, for the schedule.
bool scheduleState(const LadderStore& store, ScheduleState* state, std::string* error);

/// Holds the ladder in `dir` for this process's play, in `lock`, until it
/// ends however it ends; false, saying who plays it, where another does.
bool holdLadderPlay(const std::string& dir, Fd* lock, std::string* error);

/// Plays the ladder in `dir` on `store` as `play` says, until `stop` is
/// set; the exit status for sparring. What each battle did goes to `said`.
int playLadder(const LadderStore& store, const std::string& dir, const LadderPlay& play,
               const volatile sig_atomic_t* stop, std::vector<std::string>* said,
               std::string* error);

/// The ladder's table, as a league's: its entries' standings and ratings.
bool ladderTable(const LadderStore& store, std::string* text, std::string* error);

}  // namespace sparring
