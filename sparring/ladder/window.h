#pragma once
// Battles side by side, on a schedule that does not hang on which of them
// ends first. A ladder plays at most its `atOnce` battles at a time (a
// setting of its own, made with it), and fewer where it has few entries in
// play, so that no entry is in two battles at once and every choice is
// still one of three entries or more: w = min(atOnce, (entries - 1) / 2),
// and at least 1. Battle k is planned
// - on what the battles numbered s(k) or less left, and no others, with
//   the ratings those left at the last round (every max(10, entries) of
//   them): s(k) = k - w, or the s of the battle before where that is more
//   (as when entries join and w grows), so that a battle once seen stays so;
// - once every battle numbered s(k) or less is done;
// - with the entries of battles k - w + 1 to k - 1 busy, ended or not.
// So every choice is fixed by the battle numbers and the results alone,
// and a ladder played again from its start with the same entries plays the
// same schedule, with any number of jobs, as with one.

#include <map>
#include <set>
#include <vector>

#include "sparring/ladder/schedule.h"
#include "sparring/ladder/store.h"

namespace sparring {

/// The battles a ladder plays at a time unless it was made to play more.
constexpr int kAtOnce = 4;

struct ScheduleWindow {
  int atOnce = kAtOnce;
  long long next = 1;  ///< the number of the next battle to plan
  /// The entrants of the battles that may still bear on a choice.
  std::map<long long, std::vector<long long>> entrants;
  std::set<long long> undone;                ///< planned, and not done yet
  std::map<long long, BattleTally> waiting;  ///< done, not yet seen by the schedule
  long long ratedRound = -1;                 ///< the round the schedule's ratings are of
  long long seen = 0;                        ///< the last battle the schedule sees
};

/// s(window.next): the last battle the schedule of the next sees.
long long lastSeen(const ScheduleWindow& window, int w);

/// How many battles play at once with `entries` in play.
int battlesAtOnce(const ScheduleWindow& window, size_t entries);

/// Whether battle `window.next` may be planned, `w` at once.
bool readyToPlan(const ScheduleWindow& window, int w);

/// Hands the schedule what the battles it may see now left, and marks
/// busy the entries of those under way, and rates them again at a new
/// round: ready for battle `window.next`.
void prepareSchedule(ScheduleWindow* window, int w, ScheduleState* state);

/// Battle `id` is planned between `entrants`; or done, leaving `tally`.
void battlePlanned(ScheduleWindow* window, long long id, const std::vector<long long>& entrants);
void battleDone(ScheduleWindow* window, long long id, const BattleTally& tally);

/// Subtracts `tally` from `pairs`: for a restart, whose counts in the store
/// hold battles the schedule must not see yet.
void takeTally(const BattleTally& tally, PairCounts* pairs);

}  // namespace sparring
