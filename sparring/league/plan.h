#pragma once
// A league's plan: its battles, in order, each with its key, its seed and
// the robots that play in it; this share's only.

#include <cstdint>
#include <string>
#include <vector>

namespace sparring {

/// What a league's plan is made of: its robots' number, its seeds, how
/// they meet, and the share of it played here.
struct LeagueShape {
  int robots = 0;
  uint64_t firstSeed = 0, lastSeed = 0;
  bool sprt = false;      ///< robot 1 against robot 2, each seed twice
  bool pairs = false;     ///< every pair of robots
  bool gauntlet = false;  ///< robot 1 against each of the others
  int shard = 1, shards = 1;
};

/// One battle of the league: its name, its seed, and the league's robots
/// (by their number in the league, from 1) that play in it.
struct PlannedBattle {
  std::string key;
  uint64_t seed = 0;
  std::vector<int> entrants;
};

/// The battles of the league, in order, this shard's share only; for a
/// sequential test, each seed twice, robot 1 first ("-ab") and robot 2
/// first ("-ba").
std::vector<PlannedBattle> planLeague(const LeagueShape& options);

}  // namespace sparring
