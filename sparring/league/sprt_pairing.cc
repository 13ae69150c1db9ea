// The pairing of a sequential test's battles, seed by seed.
#include "sparring/league/sprt_pairing.h"

#include <vector>

namespace sparring {

namespace {

/// A's score in each of `games` games of a battle, A being robot `a` (0 or
/// 1) of that battle; 0.5 for a game it left no results of.
std::vector<double> scoresOf(const ResultLine& line, int a, int games) {
  std::vector<double> scores(games, 0.5);
  const std::vector<GameOutcome>& results = line.result.games;
  for (size_t g = 0; g < results.size() && g < scores.size(); ++g) {
    const std::vector<int>& points = results[g].points;
    if (points.size() != 2) continue;
    int mine = points[a], theirs = points[1 - a];
    scores[g] = mine > theirs ? 1 : mine == theirs ? 0.5 : 0;
  }
  return scores;
}

}  // namespace

void holdLine(SprtPairing* pairing, ResultLine line) {
  // A plays first in the first battle of a seed's pair: its entrants are
  // 1 and 2, and 2 and 1 in the second.
  bool first = !line.entrants.empty() && line.entrants.front() == 1;
  auto& pair = pairing->held[line.result.seed];
  (first ? pair.first : pair.second) = std::move(line);
}

bool takePairs(SprtPairing* pairing, const std::function<void(const ResultLine&)>& write) {
  SprtState& state = pairing->state;
  auto& held = pairing->held;
  for (auto at = held.find(pairing->nextSeed);
       state.verdict == Verdict::Undecided && at != held.end() && !at->second.first.text.empty() &&
       !at->second.second.text.empty();
       at = held.find(++pairing->nextSeed)) {
    std::vector<double> ab = scoresOf(at->second.first, 0, pairing->games);
    std::vector<double> ba = scoresOf(at->second.second, 1, pairing->games);
    if (write) {
      write(at->second.first);
      write(at->second.second);
    }
    for (size_t g = 0; g < ab.size(); ++g) {
      if (addPair(&state, (ab[g] + ba[g]) / 2)) break;
    }
  }
  return state.verdict != Verdict::Undecided;
}

}  // namespace sparring
