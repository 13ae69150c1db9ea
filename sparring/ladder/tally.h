#pragma once
// What a ladder's battle adds to its counts, read off the battle's results
// line: for its pair, each game won by the one with more points, drawn
// where they are even; and each entrant's problem, by its word. The counts
// are kept beside the line as it is counted (store.h), so that they can be
// made again from the lines alone.

#include <map>
#include <utility>

#include "sparring/ladder/store.h"
#include "sparring/records/battle_result.h"

namespace sparring {

/// What `line`, of a battle between the entries `line.entrants`, adds; a
/// pair of no battles for a line the host failed or of other than two.
BattleTally tallyOf(const ResultLine& line);

/// The counts of each pair, by (first, second).
using PairCounts = std::map<std::pair<long long, long long>, PairCount>;
PairCounts pairCountsOf(const std::vector<PairCount>& pairs);

/// `tally` added to `pairs`.
void addTally(const BattleTally& tally, PairCounts* pairs);

}  // namespace sparring
