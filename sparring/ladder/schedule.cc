// The ladder's next battle, by its rule.
#include "sparring/ladder/schedule.h"

#include <cmath>
#include <limits>

#include "sparring/common/siphash.h"
#include "sparring/ladder/ladder_ratings.h"

namespace sparring {

namespace {

// Callers pass the smaller id first (keyOf), so that a pair hashes alike whichever way round it
// was met. The battle's number is hashed too, so the same tie can fall differently in another
// battle.
uint64_t tieBreak(uint64_t seed, long long number, long long a, long long b) {
  uint64_t words[3] = {static_cast<uint64_t>(number), static_cast<uint64_t>(a),
                       static_cast<uint64_t>(b)};
  return sipHash24(SipKey{seed, 0x6c6164646572ULL}, words, sizeof words);
}

}  // namespace

// `rated` copies the entries as they stand now: elo and covariance go by places in that copy, and
// still fit it when `entries` changes before the next rating.
void rateForSchedule(ScheduleState* state) {
  Covariance covariance;
  std::vector<LadderRating> ratings =
      rateLadder(state->entries, state->pairs, state->anchors, &covariance);
  state->rated = state->entries;
  state->elo.assign(ratings.size(), NAN);
  for (size_t i = 0; i < ratings.size(); ++i) {
    if (ratings[i].rated) state->elo[i] = ratings[i].elo;
  }
  state->covariance = std::move(covariance);
}

bool nextPairing(const ScheduleState& state, uint64_t seed, long long number, Pairing* pairing) {
  std::vector<long long> free;
  for (long long entry : state.entries) {
    if (state.busy.count(entry) == 0) free.push_back(entry);
  }
  size_t n = free.size();
  // From here at least one pair is a candidate, even under the new-first rule, so bestI and bestJ
  // end as two different entries.
  if (n < 2) return false;
  std::map<long long, size_t> index;
  for (size_t i = 0; i < n; ++i) index[free[i]] = i;
  // The battles of each pair of free entries, and of each free entry, laid
  // out flat for the pass over every pair.
  std::vector<long long> between(n * n, 0), played(n, 0);
  for (const auto& [key, pair] : state.pairs) {
    auto a = index.find(key.first), b = index.find(key.second);
    // Battles against an entry that is busy or out of play still count towards how new this one
    // is.
    if (a != index.end()) played[a->second] += pair.battles;
    if (b != index.end()) played[b->second] += pair.battles;
    if (a != index.end() && b != index.end()) {
      between[a->second * n + b->second] = between[b->second * n + a->second] = pair.battles;
    }
  }
  // Each free entry's place among those rated, its strength 10^(elo / 400)
  // and its variance; one not rated counts as known to +-1000.
  constexpr double kUnknown = 1000.0 * 1000.0;
  // Row in the covariance, or -1 for anchored and unrated entries alike; `rated` tells those two
  // apart.
  std::vector<long> at(n, -1);
  std::vector<double> strength(n, 1), variance(n, kUnknown);
  std::vector<bool> rated(n, false);
  std::map<long long, size_t> ratedAt;
  for (size_t r = 0; r < state.rated.size(); ++r) ratedAt[state.rated[r]] = r;
  for (size_t i = 0; i < n; ++i) {
    auto anchor = state.anchors.find(free[i]);
    if (anchor != state.anchors.end()) {  // known exactly, whatever else is known
      strength[i] = std::pow(10.0, anchor->second / 400);
      variance[i] = 0;
      rated[i] = true;
      continue;
    }
    auto found = ratedAt.find(free[i]);
    // An entry added since the last rating is not among the rated, and keeps the defaults of an
    // unknown one.
    if (found == ratedAt.end() || found->second >= state.elo.size() ||
        !std::isfinite(state.elo[found->second])) {
      continue;
    }
    size_t r = found->second;
    double v = state.covariance[r][r];
    if (!std::isfinite(v)) continue;
    at[i] = static_cast<long>(r);
    strength[i] = std::pow(10.0, state.elo[r] / 400);
    variance[i] = v;
    rated[i] = true;
  }
  const double k2 = std::pow(std::log(10.0) / 400, 2);
  // The entry least known: one more battle is judged by how much it
  // narrows that one's interval, then by how much it narrows its own two.
  size_t worst = 0;
  for (size_t i = 1; i < n; ++i) {
    // A strict comparison: among several unrated entries, all at 1,000,000, the first in the list
    // is the worst.
    if (variance[i] > variance[worst]) worst = i;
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
      // With 0, 3 and 3 battles played, the pair of the two 3s is passed over.
      if (newFirst && played[i] != fewest && played[j] != fewest) continue;
      bool known = at[i] >= 0 && at[j] >= 0;
      double sum = strength[i] + strength[j];
      // This is p(1 - p) written with strengths: 0.25 for equals, about 0.083 at 400 Elo apart (10
      // / 121).
      double spread = rated[i] && rated[j] ? strength[i] * strength[j] / (sum * sum) : 0.25;
      double c = k2 * spread;
      double sii = variance[i], sjj = variance[j];
      double sij = known ? state.covariance[at[i]][at[j]] : 0;
      double d = sii + sjj - 2 * sij;
      // The variance this battle takes from i. An unrated i loses about 892,000 of its 1,000,000
      // against an anchor at variance 0, but about 472,000 against another unrated entry. Two
      // anchors give 0.
      double fromI = c * (sii - sij) * (sii - sij) / (1 + c * d);
      double fromJ = c * (sjj - sij) * (sjj - sij) / (1 + c * d);
      double toWorst = 0;
      // A battle between two others can still narrow the worst entry, through its covariance with
      // their difference. Without rows for all three, only a pair holding the worst counts towards
      // it.
      if (at[worst] >= 0 && known) {
        double lean = state.covariance[at[worst]][at[i]] - state.covariance[at[worst]][at[j]];
        toWorst = c * lean * lean / (1 + c * d);
      } else if (worst == i) {
        toWorst = fromI;
      } else if (worst == j) {
        toWorst = fromJ;
      }
      // The small weight lets the pair's own gain decide mainly between pairs that do about
      // equally much for the worst.
      double score = toWorst + 1e-3 * (fromI + fromJ);
      // The margin is relative, so that rounding in the last digits does not choose the pair. The
      // first candidate always passes, as best starts at -1 and no score is negative.
      if (score < best * (1 - 1e-12)) continue;
      if (score <= best * (1 + 1e-12)) {  // a tie, by the keyed hash
        auto key = keyOf(i, j);
        uint64_t tie = tieBreak(seed, number, key.first, key.second);
        // The held pair's hash is worked out only once a tie needs it, then kept for further ties.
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
        // The new best has not been hashed, so the old hash must not be compared with the next
        // tie.
        bestTieKnown = false;
      }
      best = score;
      bestI = i;
      bestJ = j;
    }
  }
  auto key = keyOf(bestI, bestJ);
  // With ids 3 and 7, 3 goes first after an even number of battles between them, 7 after an odd
  // one.
  bool turned = between[bestI * n + bestJ] % 2 == 1;
  *pairing = turned ? Pairing{key.second, key.first} : Pairing{key.first, key.second};
  return true;
}

}  // namespace sparring
