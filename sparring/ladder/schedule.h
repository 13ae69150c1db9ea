#pragma once
// Which battle a ladder plays next: a pure function of what its battles
// so far left and of its seed, so that its history played again gives the
// same schedule.
//
// The rule, for entries in play, each pair of them a candidate:
// 1. New first: while an entry has played fewer than kNewBattles battles,
//    only pairs holding one of the entries that have played fewest are
//    candidates.
// 2. Of the candidates, the pair whose one more battle narrows the widest
//    intervals most. A game between a and b adds c = (ln 10 / 400)^2
//    p (1 - p) to what is known of a - b, p the chance the ratings so far
//    give a of beating b, largest where the outcome is undecided; with the
//    ratings' covariance S, it takes from a's variance
//    c (S_aa - S_ab)^2 / (1 + c (S_aa + S_bb - 2 S_ab)), and likewise from
//    b's. The score is the sum of the two, each weighed by its variance, so
//    that the entries least known are narrowed first. An entry with no
//    finite rating yet counts as known to +-1000 Elo, and even against any.
// 3. Ties go to the pair whose keyed hash of (seed, battle number, pair)
//    is least. The pair plays in turns: its first in the first battle, its
//    second in the next.
// No entry plays two battles at once: with battles played side by side,
// the entries of those under way are no candidates. What the rule sees of
// them is fixed by the battle's number, not by which ended first (see
// play.h), so that the schedule stays the same however long each battle
// takes.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "sparring/ladder/tally.h"

namespace sparring {

/// Battles an entry plays before it is no longer new.
constexpr int kNewBattles = 6;

struct ScheduleState {
  std::vector<long long> entries;  ///< in play, by id
  PairCounts pairs;                ///< what the battles it has seen left
  /// The ratings of `pairs` (rateForSchedule): of the entries `rated`, by
  /// their places there, with their covariance.
  std::vector<long long> rated;
  std::vector<double> elo;  ///< NaN: no finite rating
  std::vector<std::vector<double>> covariance;
  /// Entries held at a published value (the partners, beside robots of the
  /// user's): known exactly, so that a battle between two of them teaches
  /// nothing.
  std::map<long long, double> anchors;
  std::set<long long> busy;  ///< entries in battles under way: none of them plays
};

/// The ratings of `state`'s pairs, for the rule: made again once a round
/// (window.h), not at every choice.
void rateForSchedule(ScheduleState* state);

/// The next pairing: the entries in the order they play.
struct Pairing {
  long long first = 0, second = 0;
};

/// The pairing for battle `number` of a ladder of `seed`; false where fewer
/// than two entries in play are free.
bool nextPairing(const ScheduleState& state, uint64_t seed, long long number, Pairing* pairing);

}  // namespace sparring
