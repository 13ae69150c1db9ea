// Battles side by side: the schedule they follow is the same however many
// play at once and in whatever order they end, and no entry is ever in two
// battles at once. Played in memory, each battle's result drawn from its
// number and its pair alone, as a real battle's comes from its seed.
#include "sparring/ladder/window.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sparring/common/siphash.h"

namespace sparring {
namespace {

/// The result of battle `id` between `a` and `b`: a game won by the
/// stronger more often, entry e of strength e.
BattleTally resultOf(long long id, long long a, long long b) {
  uint64_t words[3] = {static_cast<uint64_t>(id), static_cast<uint64_t>(a),
                       static_cast<uint64_t>(b)};
  uint64_t draw = sipHash24(SipKey{1, 2}, words, sizeof words) % 1000;
  double chance = static_cast<double>(a) / static_cast<double>(a + b);
  BattleTally tally;
  bool aWon = static_cast<double>(draw) < chance * 1000;
  tally.pair = PairCount{std::min(a, b), std::max(a, b), 1, 0, 0, 0};
  ++((aWon == (a < b)) ? tally.pair.firstWins : tally.pair.secondWins);
  return tally;
}

struct Schedule {
  std::vector<std::pair<long long, long long>> pairings;
  int mostAtOnce = 0;
};

/// Plays `battles` battles of `entries` entries with `jobs` side by side,
/// each under way battle ending when `order` draws it.
Schedule play(int entries, int jobs, int battles, uint64_t order) {
  ScheduleWindow window;
  ScheduleState state;
  for (long long e = 1; e <= entries; ++e) state.entries.push_back(e);
  std::mt19937_64 draw(order);
  std::map<long long, std::pair<long long, long long>> underWay;
  Schedule schedule;
  int w = battlesAtOnce(window, state.entries.size());
  while (static_cast<int>(schedule.pairings.size()) < battles || !underWay.empty()) {
    while (static_cast<int>(underWay.size()) < jobs &&
           static_cast<int>(schedule.pairings.size()) < battles && readyToPlan(window, w)) {
      prepareSchedule(&window, w, &state);
      Pairing pairing;
      EXPECT_TRUE(nextPairing(state, 99, window.next, &pairing));
      for (const auto& [id, pair] : underWay) {
        for (long long busy : {pair.first, pair.second}) {
          EXPECT_NE(busy, pairing.first) << "battle " << window.next << " with " << id;
          EXPECT_NE(busy, pairing.second) << "battle " << window.next << " with " << id;
        }
      }
      long long id = window.next;
      battlePlanned(&window, id, {pairing.first, pairing.second});
      underWay[id] = {pairing.first, pairing.second};
      schedule.pairings.push_back({pairing.first, pairing.second});
      schedule.mostAtOnce = std::max(schedule.mostAtOnce, static_cast<int>(underWay.size()));
    }
    auto ends = underWay.begin();
    std::advance(ends, static_cast<long>(draw() % underWay.size()));
    battleDone(&window, ends->first, resultOf(ends->first, ends->second.first, ends->second.second));
    underWay.erase(ends);
  }
  return schedule;
}

TEST(ScheduleWindow, TheScheduleIsTheSameHoweverManyPlayAndWhicheverEndsFirst) {
  const int battles = 600;
  for (int entries : {2, 3, 5, 8, 12}) {
    SCOPED_TRACE(std::to_string(entries) + " entries");
    Schedule alone = play(entries, 1, battles, 0);
    std::map<long long, int> played;
    for (auto [a, b] : alone.pairings) ++played[a], ++played[b];
    for (long long e = 1; e <= entries; ++e) {
      EXPECT_GE(played[e], kNewBattles) << "entry " << e << " played its first battles";
    }
    for (int jobs : {2, 4, 16}) {
      for (uint64_t order : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs, order " + std::to_string(order));
        Schedule side = play(entries, jobs, battles, order);
        EXPECT_EQ(side.pairings, alone.pairings);
        int w = std::max(1, std::min(kAtOnce, (entries - 1) / 2));
        EXPECT_EQ(side.mostAtOnce, std::min(jobs, w)) << "as many at once as the window lets";
      }
    }
  }
}

}  // namespace
}  // namespace sparring
