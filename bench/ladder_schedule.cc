// How many battles the ladder's schedule needs to bring every interval of
// its entries under +-50 Elo, against a round robin of seeds, side by
// side: the same entries, their battles' outcomes drawn from the same
// strengths (the Elo of each, as a ladder of the real robots measured
// them), rated the same way (ratings from pair counts), over many trials.
// Outcomes are drawn, not played, so that a trial costs no thousands of
// real battles; the schedule is the one play uses, window and all.
//
//   ladder_schedule [--trials N] [--at-once W] ELO...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sparring/ladder/ladder_ratings.h"
#include "sparring/ladder/schedule.h"
#include "sparring/ladder/window.h"

namespace {

using namespace sparring;

constexpr double kGoal = 50;            ///< every interval's half under this
constexpr long long kMostBattles = 200000;

bool narrowEnough(const std::vector<long long>& ids, const PairCounts& pairs) {
  for (const LadderRating& rating : rateLadder(ids, pairs)) {
    if (!rating.rated || !rating.bounded || (rating.high - rating.low) / 2 > kGoal) return false;
  }
  return true;
}

/// A game between entries `a` and `b` (ids from 1) of the strengths `elo`.
BattleTally playedGame(long long a, long long b, const std::vector<double>& elo,
                       std::mt19937_64* draw) {
  double p = 1 / (1 + std::pow(10.0, (elo[b - 1] - elo[a - 1]) / 400));
  bool aWon = std::uniform_real_distribution<double>(0, 1)(*draw) < p;
  BattleTally tally;
  tally.pair = PairCount{std::min(a, b), std::max(a, b), 1, 0, 0, 0};
  ++((aWon == (a < b)) ? tally.pair.firstWins : tally.pair.secondWins);
  return tally;
}

long long byLadder(const std::vector<double>& elo, int atOnce, uint64_t trial) {
  std::mt19937_64 draw(trial);
  ScheduleWindow window;
  window.atOnce = atOnce;
  ScheduleState state;
  for (size_t e = 1; e <= elo.size(); ++e) state.entries.push_back(static_cast<long long>(e));
  PairCounts all;
  int w = battlesAtOnce(window, state.entries.size());
  for (long long battle = 1; battle <= kMostBattles; ++battle) {
    // Battles side by side end in the order they began: the schedule sees
    // the same whatever the order.
    if (!readyToPlan(window, w)) {
      long long oldest = *window.undone.begin();
      const std::vector<long long>& pair = window.entrants[oldest];
      BattleTally tally = playedGame(pair[0], pair[1], elo, &draw);
      battleDone(&window, oldest, tally);
      addTally(tally, &all);
      if (narrowEnough(state.entries, all)) return oldest;
    }
    prepareSchedule(&window, w, &state);
    Pairing pairing;
    nextPairing(state, trial, window.next, &pairing);
    battlePlanned(&window, window.next, {pairing.first, pairing.second});
    if (w == 1) {
      BattleTally tally = playedGame(pairing.first, pairing.second, elo, &draw);
      battleDone(&window, window.next - 1, tally);
      addTally(tally, &all);
      if (battle % 1 == 0 && narrowEnough(state.entries, all)) return battle;
    }
  }
  return kMostBattles;
}

long long byRoundRobin(const std::vector<double>& elo, uint64_t trial) {
  std::mt19937_64 draw(trial);
  std::vector<long long> ids;
  for (size_t e = 1; e <= elo.size(); ++e) ids.push_back(static_cast<long long>(e));
  PairCounts all;
  long long battles = 0;
  for (int seed = 1; battles < kMostBattles; ++seed) {
    for (long long a = 1; a <= static_cast<long long>(elo.size()); ++a) {
      for (long long b = a + 1; b <= static_cast<long long>(elo.size()); ++b) {
        addTally(seed % 2 == 1 ? playedGame(a, b, elo, &draw) : playedGame(b, a, elo, &draw), &all);
        ++battles;
        if (narrowEnough(ids, all)) return battles;
      }
    }
  }
  return battles;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 21, atOnce = 1;
  std::vector<double> elo;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trials") == 0 && i + 1 < argc) {
      trials = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--at-once") == 0 && i + 1 < argc) {
      atOnce = std::atoi(argv[++i]);
    } else {
      elo.push_back(std::atof(argv[i]));
    }
  }
  if (elo.size() < 2) {
    fprintf(stderr, "usage: ladder_schedule [--trials N] [--at-once W] ELO...\n");
    return 2;
  }
  std::vector<double> ladder, robin, ratio;
  for (int trial = 1; trial <= trials; ++trial) {
    ladder.push_back(static_cast<double>(byLadder(elo, atOnce, static_cast<uint64_t>(trial))));
    robin.push_back(static_cast<double>(byRoundRobin(elo, static_cast<uint64_t>(trial))));
    ratio.push_back(ladder.back() / robin.back());
  }
  printf("%zu entries, every interval under +-%.0f Elo, %d trials, %d at once:\n", elo.size(),
         kGoal, trials, atOnce);
  printf("  the ladder's schedule: %.0f battles (median; from %.0f to %.0f)\n", median(ladder),
         *std::min_element(ladder.begin(), ladder.end()),
         *std::max_element(ladder.begin(), ladder.end()));
  printf("  a round robin of seeds: %.0f battles (median; from %.0f to %.0f)\n", median(robin),
         *std::min_element(robin.begin(), robin.end()),
         *std::max_element(robin.begin(), robin.end()));
  printf("  ladder / round robin: %.2f (median of the trials' ratios; goal at most 0.6)\n",
         median(ratio));
  return 0;
}
