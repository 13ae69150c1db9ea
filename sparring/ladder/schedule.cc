// The ladder's next battle, by its rule.
#include "sparring/ladder/schedule.h"

#include <cmath>
#include <limits>

#include "sparring/common/siphash.h"
#include "sparring/league/ratings.h"

namespace sparring {

namespace {

uint64_t tieBreak(uint64_t seed, long long number, long long a, long long b) {
  uint64_t words[3] = {static_cast<uint64_t>(number), static_cast<uint64_t>(a),
                       static_cast<uint64_t>(b)};
  return sipHash24(SipKey{seed, 0x6c6164646572ULL}, words, sizeof words);
}

}  // namespace

void rateForSchedule(ScheduleState* state) {
  size_t n = state->entries.size();
  std::map<long long, size_t> index;
  for (size_t i = 0; i < n; ++i) index[state->entries[i]] = i;
  std::vector<std::vector<double>> wins(n, std::vector<double>(n, 0));
  for (const auto& [key, pair] : state->pairs) {
    auto a = index.find(key.first), b = index.find(key.second);
    if (a == index.end() || b == index.end()) continue;  // a retired entry's
    wins[a->second][b->second] += pair.firstWins + pair.draws / 2.0;
    wins[b->second][a->second] += pair.secondWins + pair.draws / 2.0;
  }
  std::vector<double> elo = eloByLikelihood(wins);
  state->elo.clear();
  for (size_t i = 0; i < n; ++i) state->elo[state->entries[i]] = elo[i];
}

bool nextPairing(const ScheduleState& state, uint64_t seed, long long number, Pairing* pairing) {
  std::vector<long long> free;
  for (long long entry : state.entries) {
    if (state.busy.count(entry) == 0) free.push_back(entry);
  }
  size_t n = free.size();
  if (n < 2) return false;
  std::map<long long, size_t> index;
  for (size_t i = 0; i < n; ++i) index[free[i]] = i;
  // The battles of each pair of free entries, and of each free entry, laid
  // out flat for the pass over every pair.
  std::vector<long long> between(n * n, 0), played(n, 0);
  for (const auto& [key, pair] : state.pairs) {
    auto a = index.find(key.first), b = index.find(key.second);
    if (a != index.end()) played[a->second] += pair.battles;
    if (b != index.end()) played[b->second] += pair.battles;
    if (a != index.end() && b != index.end()) {
      between[a->second * n + b->second] = between[b->second * n + a->second] = pair.battles;
    }
  }
  // p (1 - p) of a pair is s_a s_b / (s_a + s_b)^2 of their strengths
  // s = 10^(elo / 400); an entry with no finite rating yet has an even chance.
  std::vector<double> strength(n, 1);
  std::vector<bool> rated(n, false);
  for (size_t i = 0; i < n; ++i) {
    auto found = state.elo.find(free[i]);
    if (found != state.elo.end() && std::isfinite(found->second)) {
      strength[i] = std::pow(10.0, found->second / 400);
      rated[i] = true;
    }
  }
  long long fewest = std::numeric_limits<long long>::max();
  for (long long each : played) fewest = std::min(fewest, each);
  bool newFirst = fewest < kNewBattles;
  double best = -1;
  size_t bestI = 0, bestJ = 0;
  uint64_t bestTie = 0;
  bool bestTieKnown = false;
  auto keyOf = [&](size_t i, size_t j) {
    return free[i] < free[j] ? std::make_pair(free[i], free[j]) : std::make_pair(free[j], free[i]);
  };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (newFirst && played[i] != fewest && played[j] != fewest) continue;
      double battles = static_cast<double>(between[i * n + j]);
      double sum = strength[i] + strength[j];
      double spread = rated[i] && rated[j] ? strength[i] * strength[j] / (sum * sum) : 0.25;
      double score = spread * (1 / std::sqrt(battles + 1) - 1 / std::sqrt(battles + 2));
      if (score < best - 1e-12) continue;
      if (score <= best + 1e-12) {  // a tie, by the keyed hash
        auto key = keyOf(i, j);
        uint64_t tie = tieBreak(seed, number, key.first, key.second);
        if (!bestTieKnown) {
          auto held = keyOf(bestI, bestJ);
          bestTie = tieBreak(seed, number, held.first, held.second);
        }
        if (tie >= bestTie) {
          bestTieKnown = true;
          continue;
        }
        bestTie = tie;
        bestTieKnown = true;
      } else {
        bestTieKnown = false;
      }
      best = score;
      bestI = i;
      bestJ = j;
    }
  }
  auto key = keyOf(bestI, bestJ);
  bool turned = between[bestI * n + bestJ] % 2 == 1;
  *pairing = turned ? Pairing{key.second, key.first} : Pairing{key.first, key.second};
  return true;
}

}  // namespace sparring
