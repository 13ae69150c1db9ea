#pragma once
// A league: many battles, one per seed (or one per seed for every pair of
// robots), each in a folder of its own, J at a time, played back to back by
// J worker processes forked from the league's (see worker.h). Every result goes to
// DIR/results.jsonl as one line, written with one write(2) as soon as the battle ends, so that a
// league that is stopped never leaves half a line; at the end the file is put in the order of the
// battles, so the same league gives the same file whatever J is, and the table of results is
// printed and written beside it.
//
// A league can be played in shares (`--shard K/N`) on several machines and
// their folders' tables merged afterwards (see league_table.h).

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sparring/league/plan.h"
#include "sparring/league/shard.h"
#include "sparring/league/sprt.h"
#include "sparring/records/options.h"
#include "sparring/records/play.h"

namespace sparring {

struct LeagueOptions {
  uint64_t firstSeed = 1, lastSeed = 0;
  bool pairs = false;
  bool gauntlet = false;  ///< robot 1 against each of the others, and no other pair
  int jobs = 0;           ///< 0: one per core
  std::string outDir = "league-out";
  Keep keep = Keep::Failures;
  /// What its battles keep in their folders at most, in MiB, shared among
  /// its workers; past it, a worker keeps no more battle's files (the
  /// results are the same, kept or not).
  int keepMb = 1024;
  bool resume = false;
  int shard = 1, shards = 1;
  std::string shareFrom;  ///< the variable `--shard auto` took the share from
  std::vector<std::string>
      identity;          ///< what every share of this league has the same (see shard.h)
  BattleOptions battle;  ///< what each battle is played with
  std::vector<RobotCommand> robots;
  bool sprt = false;  ///< a sequential test of robot 1 against robot 2 (see sprt.h)
  SprtBounds sprtBounds;
};

/// How a league's play ends, once the stop signals it held while it played
/// are let in again (`before`, the mask it had): a stop that came while
/// they were held is seen then. 1 for a failure, 128 and the signal for a
/// stop, else 0.
int endOfPlay(const sigset_t& before, bool failed, const volatile sig_atomic_t* stop);

/// The shape of the league's plan (plan.h).
LeagueShape shapeOf(const LeagueOptions& options);

/// Plays the league; the exit status for sparring. `stop`, once set by a
/// signal, stops it and every battle in play.
int runLeague(const LeagueOptions& options, const volatile sig_atomic_t* stop);

}  // namespace sparring
