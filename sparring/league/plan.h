#pragma once
// A league's plan: its battles, in order, each with its key, its seed and
// the robots that play in it; this share's only.

#include <cstdint>
#include <string>
#include <vector>

namespace sparring {

struct LeagueOptions;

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
std::vector<PlannedBattle> planLeague(const LeagueOptions& options);

}  // namespace sparring
