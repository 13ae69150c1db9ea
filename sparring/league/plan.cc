// A league's plan: its battles in order, this share's only.
#include "sparring/league/plan.h"

#include <cstdio>

namespace sparring {

std::vector<PlannedBattle> planLeague(const LeagueShape& options) {
  std::vector<PlannedBattle> battles;
  int n = options.robots;
  size_t index = 0;
  // Both ends are included, so equal first and last seeds plan one seed, and a first above the
  // last plans none.
  for (uint64_t seed = options.firstSeed; seed <= options.lastSeed; ++seed) {
    char name[48];
    snprintf(name, sizeof name, "seed-%010llu", static_cast<unsigned long long>(seed));
    std::vector<std::vector<int>> groups;
    if (options.sprt) {
      battles.push_back({std::string(name) + "-ab", seed, {1, 2}});
      battles.push_back({std::string(name) + "-ba", seed, {2, 1}});
      continue;
    }
    if (options.pairs) {
      for (int a = 1; a <= n; ++a) {
        for (int b = a + 1; b <= n; ++b) groups.push_back({a, b});
      }
    } else if (options.gauntlet) {  // the first against each of the others
      for (int b = 2; b <= n; ++b) groups.push_back({1, b});
    } else {
      // With no other mode set, all robots meet in a single battle per seed.
      groups.emplace_back();
      for (int a = 1; a <= n; ++a) groups.back().push_back(a);
    }
    for (const std::vector<int>& group : groups) {
      // The index runs on across seeds and counts skipped groups too, so shares never overlap.
      // With 3 robots in pairs, 2 seeds and 2 shards, shard 1 takes 0, 2 and 4: 1-2 and 2-3 of the
      // first seed, 1-3 of the second.
      if (index++ % options.shards != static_cast<size_t>(options.shard - 1)) continue;
      PlannedBattle battle{name, seed, group};
      if (options.pairs || options.gauntlet) {
        char pair[16];
        snprintf(pair, sizeof pair, "-%02d-%02d", group[0], group[1]);
        // Several battles share a seed here, so the pair keeps their keys apart, as in
        // "seed-0000000007-01-03".
        battle.key += pair;
      }
      battles.push_back(battle);
    }
  }
  return battles;
}

}  // namespace sparring
