// The pairing of a sequential test's battles, seed by seed.
#include "sparring/league/sprt_pairing.h"

#include <vector>

#include "sparring/common/json.h"

namespace sparring {

namespace {

/// A's score in each of `games` games of a battle's result line, A being
/// robot `a` (0 or 1) of that battle; 0.5 for a game it left no results of.
std::vector<double> scoresOf(const std::string& line, int a, int games) {
  Json parsed;
  std::vector<double> scores(games, 0.5);
  if (!parseJson(line, &parsed)) return scores;
  const std::vector<Json>& results = parsed["game_results"].items;
  for (size_t g = 0; g < results.size() && g < scores.size(); ++g) {
    const std::vector<Json>& points = results[g]["points"].items;
    if (points.size() != 2) continue;
    double mine = points[a].number, theirs = points[1 - a].number;
    scores[g] = mine > theirs ? 1 : mine == theirs ? 0.5 : 0;
  }
  return scores;
}

}  // namespace

void holdLine(SprtPairing* pairing, const std::string& key, uint64_t seed,
              const std::string& line) {
  bool first = key.size() > 3 && key.compare(key.size() - 3, 3, "-ab") == 0;
  (first ? pairing->held[seed].first : pairing->held[seed].second) = line;
}

bool takePairs(SprtPairing* pairing, const std::function<void(const std::string&)>& write) {
  SprtState& state = pairing->state;
  auto& held = pairing->held;
  for (auto at = held.find(pairing->nextSeed);
       state.verdict == Verdict::Undecided && at != held.end() && !at->second.first.empty() &&
       !at->second.second.empty();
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
