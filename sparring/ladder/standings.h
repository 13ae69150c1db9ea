#pragma once
// A ladder's table: for every entry its battles and games, its games won,
// drawn and lost, its rating with its interval (ladder_ratings.h) and its
// problems by kind; and for every pair that met, the first's games won,
// drawn and lost against the second. Made from the store's counts and the
// ratings play kept after its last round, so that it costs the same after
// a million battles as after ten. Printed as text, and as JSON for scripts
// and the ladder's page.

#include <string>
#include <utility>
#include <vector>

#include "sparring/common/json.h"
#include "sparring/ladder/ladder_ratings.h"
#include "sparring/ladder/store.h"

namespace sparring {

struct EntryStanding {
  LadderEntry entry;
  LadderRating rating;
  long long battles = 0, won = 0, drawn = 0, lost = 0;
  std::vector<std::pair<std::string, long long>> problems;  ///< by word
};

struct LadderStandings {
  long long battlesDone = 0;
  bool anchored = false;  ///< on the partners' scale
  /// The battles done when the ratings were kept; -1 where they were made
  /// for this table.
  long long ratedAfter = -1;
  std::vector<EntryStanding> entries;  ///< in play first, then the best rated first
  PairCounts pairs;
};

/// The ladder's table as its store holds it now.
bool readStandings(const LadderStore& store, LadderStandings* standings, std::string* error);

/// The name an entry plays under: its label, with its version after the first.
std::string playingLabel(const LadderEntry& entry);

std::string standingsText(const LadderStandings& standings);

/// The table as JSON: its entries, each with its record against each
/// other (its "against") where `withRecords`.
Json standingsJson(const LadderStandings& standings, bool withRecords = true);

/// One entry of the table as JSON, as standingsJson writes it.
Json entryJson(const EntryStanding& entry, const PairCounts& pairs, bool withRecords);

/// An entry's record against each other: won, drawn, lost, by opponent.
struct Opposed {
  long long opponent = 0;
  long long battles = 0, won = 0, drawn = 0, lost = 0;
};
std::vector<Opposed> recordsOf(long long entry, const PairCounts& pairs);

/// The anchors of a ladder's entries: the graded partners' published
/// values, where the ladder holds one of them beside an entry of the user's.
std::map<long long, double> partnerAnchors(const std::vector<LadderEntry>& entries);

}  // namespace sparring
