// The ladder's next battle, by its rule.
#include "sparring/ladder/schedule.h"

#include <cmath>
#include <limits>

#include "sparring/common/siphash.h"
#include "sparring/league/ratings.h"

namespace sparring {

namespace {

/// The chance the ratings so far give `a` of beating `b`; even where
/// either has no finite rating yet.
double chanceOf(double eloA, double eloB) {
  if (!std::isfinite(eloA) || !std::isfinite(eloB)) return 0.5;
  return 1 / (1 + std::pow(10.0, (eloB - eloA) / 400));
}

uint64_t tieBreak(uint64_t seed, long long number, long long a, long long b) {
  uint64_t words[3] = {static_cast<uint64_t>(number), static_cast<uint64_t>(a),
                       static_cast<uint64_t>(b)};
  return sipHash24(SipKey{seed, 0x6c6164646572ULL}, words, sizeof words);
}

}  // namespace

bool nextPairing(const ScheduleState& state, uint64_t seed, long long number, Pairing* pairing) {
  size_t n = state.entries.size();
  if (n < 2) return false;
  // Each entry's battles, and the ratings so far from the games of each pair.
  std::map<long long, size_t> index;
  for (size_t i = 0; i < n; ++i) index[state.entries[i]] = i;
  std::vector<int> played(n, 0);
  std::vector<std::vector<double>> wins(n, std::vector<double>(n, 0));
  for (const auto& [pair, record] : state.pairs) {
    auto a = index.find(pair.first), b = index.find(pair.second);
    if (a == index.end() || b == index.end()) continue;  // a retired entry's
    played[a->second] += record.battles;
    played[b->second] += record.battles;
    wins[a->second][b->second] += record.firstWins;
    wins[b->second][a->second] += record.games - record.firstWins;
  }
  std::vector<double> elo = eloByLikelihood(wins);
  int fewest = std::numeric_limits<int>::max();
  for (int each : played) fewest = std::min(fewest, each);
  bool newFirst = fewest < kNewBattles;
  double best = -1;
  uint64_t bestTie = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (newFirst && played[i] != fewest && played[j] != fewest) continue;
      long long a = state.entries[i], b = state.entries[j];
      std::pair<long long, long long> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
      auto found = state.pairs.find(key);
      int battles = found == state.pairs.end() ? 0 : found->second.battles;
      double p = chanceOf(elo[i], elo[j]);
      double score = p * (1 - p) * (1 / std::sqrt(battles + 1.0) - 1 / std::sqrt(battles + 2.0));
      uint64_t tie = tieBreak(seed, number, key.first, key.second);
      bool better = score > best + 1e-12 || (std::fabs(score - best) <= 1e-12 && tie < bestTie);
      if (!better) continue;
      best = score;
      bestTie = tie;
      bool turned = battles % 2 == 1;
      *pairing = turned ? Pairing{key.second, key.first} : Pairing{key.first, key.second};
    }
  }
  return true;
}

}  // namespace sparring
