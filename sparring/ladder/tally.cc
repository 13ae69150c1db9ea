// A battle's counts, from its results line.
#include "sparring/ladder/tally.h"

namespace sparring {

BattleTally tallyOf(const ResultLine& line) {
  BattleTally tally;
  if (hostFailed(line)) return tally;
  // The shorter of the two lists sets the end, so a line with more robots than entrants, or fewer,
  // is never read past either.
  for (size_t place = 0; place < line.result.robots.size() && place < line.entrants.size();
       ++place) {
    const RobotOutcome& robot = line.result.robots[place];
    if (robot.problemKind != ProblemKind::None) {
      tally.problems.push_back({line.entrants[place], problemKindName(robot.problemKind)});
    }
  }
  // Any other battle keeps the problems gathered above but leaves pair.battles at 0, which
  // addTally passes over.
  if (line.entrants.size() != 2 || line.entrants[0] == line.entrants[1]) return tally;
  // The lower entry number goes first, so that 7 against 3 and 3 against 7 count under one key.
  // For entrants 7, 3 turned is true: first is 3, and its points are read from place 1.
  bool turned = line.entrants[0] > line.entrants[1];
  PairCount& pair = tally.pair;
  pair.first = turned ? line.entrants[1] : line.entrants[0];
  pair.second = turned ? line.entrants[0] : line.entrants[1];
  pair.battles = 1;
  for (const GameOutcome& game : line.result.games) {
    if (game.points.size() != 2) continue;
    int first = game.points[turned ? 1 : 0], second = game.points[turned ? 0 : 1];
    ++(first > second ? pair.firstWins : first == second ? pair.draws : pair.secondWins);
  }
  return tally;
}

PairCounts pairCountsOf(const std::vector<PairCount>& pairs) {
  PairCounts counts;
  for (const PairCount& pair : pairs) counts[{pair.first, pair.second}] = pair;
  return counts;
}

void addTally(const BattleTally& tally, PairCounts* pairs) {
  if (tally.pair.battles == 0) return;
  // A pair met for the first time gets an empty count here, hence its two numbers are set below.
  PairCount& pair = (*pairs)[{tally.pair.first, tally.pair.second}];
  pair.first = tally.pair.first;
  pair.second = tally.pair.second;
  pair.battles += tally.pair.battles;
  pair.firstWins += tally.pair.firstWins;
  pair.draws += tally.pair.draws;
  pair.secondWins += tally.pair.secondWins;
}

}  // namespace sparring
