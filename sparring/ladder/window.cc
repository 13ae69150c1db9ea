// The battles a ladder's schedule sees, by their numbers alone.
#include "sparring/ladder/window.h"

#include <algorithm>

namespace sparring {

int battlesAtOnce(const ScheduleWindow& window, size_t entries) {
  // With 9 entries this is 4: three other battles keep 6 busy and leave 3 to choose from. The test
  // for 3 also keeps entries - 1 from wrapping round at 0.
  int ample = entries >= 3 ? static_cast<int>((entries - 1) / 2) : 1;
  return std::max(1, std::min(window.atOnce, ample));
}

long long lastSeen(const ScheduleWindow& window, int w) {
  // If battle 10 was planned with w = 2, seen is 8; should w then grow to 4, battle 11 would give
  // 7, and 8 is kept.
  return std::max(window.seen, window.next - w);
}

bool readyToPlan(const ScheduleWindow& window, int w) {
  // The set is ordered, so its first number is the lowest battle not done.
  return window.undone.empty() || *window.undone.begin() > lastSeen(window, w);
}

void prepareSchedule(ScheduleWindow* window, int w, ScheduleState* state) {
  long long seen = lastSeen(*window, w);
  window->seen = seen;
  // Lowest number first, up to seen; each tally is erased once added, so it counts once.
  for (auto each = window->waiting.begin();
       each != window->waiting.end() && each->first <= seen;) {
    addTally(each->second, &state->pairs);
    each = window->waiting.erase(each);
  }
  // With 12 entries and 35 seen this is round 2. Rating follows the adding above, so that it rests
  // on the new counts.
  long long round = std::max(0LL, seen) / std::max<long long>(10, state->entries.size());
  if (round != window->ratedRound) {
    rateForSchedule(state);
    window->ratedRound = round;
  }
  state->busy.clear();
  // Battles already done are included, or the choice would depend on which ended first.
  for (auto each = window->entrants.lower_bound(window->next - w + 1);
       each != window->entrants.end(); ++each) {
    state->busy.insert(each->second.begin(), each->second.end());
  }
  // What no later choice can bear on is let go.
  while (!window->entrants.empty() && window->entrants.begin()->first <= seen &&
         window->undone.count(window->entrants.begin()->first) == 0) {
    window->entrants.erase(window->entrants.begin());
  }
}

void battlePlanned(ScheduleWindow* window, long long id, const std::vector<long long>& entrants) {
  window->entrants[id] = entrants;
  window->undone.insert(id);
  window->next = std::max(window->next, id + 1);
}

void battleDone(ScheduleWindow* window, long long id, const BattleTally& tally) {
  window->undone.erase(id);
  window->waiting[id] = tally;
}

void takeTally(const BattleTally& tally, PairCounts* pairs) {
  if (tally.pair.battles == 0) return;
  auto found = pairs->find({tally.pair.first, tally.pair.second});
  if (found == pairs->end()) return;
  PairCount& pair = found->second;
  pair.battles -= tally.pair.battles;
  pair.firstWins -= tally.pair.firstWins;
  pair.draws -= tally.pair.draws;
  pair.secondWins -= tally.pair.secondWins;
  // A pair left with no battles goes, as if it had never met.
  if (pair.battles <= 0) pairs->erase(found);
}

}  // namespace sparring
