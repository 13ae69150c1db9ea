// A ladder's table, from its counts.
#include "sparring/ladder/standings.h"

#include <algorithm>

#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"
#include "sparring/partners/partner_names.h"

namespace sparring {

namespace {

// Null for an unrated entry, so that a script never takes whatever number the rating carries for a
// real one. The caller passes the value separately because the same test serves elo, low and high.
Json eloValue(const LadderRating& rating, double value) {
  return rating.rated ? decimalValue(value, "%.1f") : nullValue();
}

std::string ratingText(const LadderRating& rating) {
  if (!rating.rated) {
    return rating.unbounded > 0 ? "above all" : rating.unbounded < 0 ? "below all" : "-";
  }
  if (rating.held) return printed("%+.0f (held)", rating.elo);
  if (!rating.bounded) return printed("%+.0f [?]", rating.elo);
  return printed("%+.0f [%+.0f, %+.0f]", rating.elo, rating.low, rating.high);
}

}  // namespace

std::string playingLabel(const LadderEntry& entry) {
  return entry.version == 1 ? entry.label : entry.label + " v" + std::to_string(entry.version);
}

// Keyed by entry id while the value is looked up by label alone, so two versions of one partner
// are both anchored at the same value. Retired entries count too, both as partners and as the
// stranger that lets the anchors stand. An empty map means the ladder is rated on its own scale.
std::map<long long, double> partnerAnchors(const std::vector<LadderEntry>& entries) {
  std::map<long long, double> anchors;
  bool stranger = false;
  for (const LadderEntry& entry : entries) {
    double elo = 0;
    if (partnerAnchor(entry.label, &elo)) {
      anchors[entry.id] = elo;
    } else {
      stranger = true;
    }
  }
  if (!stranger) anchors.clear();  // partners alone have their own scale
  return anchors;
}

// Walks every pair for one entry, so asking for all entries' records costs entries times pairs.
// Records come in the order of the pairs.
std::vector<Opposed> recordsOf(long long entry, const PairCounts& pairs) {
  std::vector<Opposed> records;
  for (const auto& [key, pair] : pairs) {
    if (key.first == entry) {
      records.push_back({key.second, pair.battles, pair.firstWins, pair.draws, pair.secondWins});
    } else if (key.second == entry) {
      // Seen from the second's side, wins and losses change places: a pair (3, 7) of 5-1-2 gives
      // entry 7 the record 2-1-5 against 3.
      records.push_back({key.first, pair.battles, pair.secondWins, pair.draws, pair.firstWins});
    }
  }
  return records;
}

// The table is reset first and filled as the store answers, so after a false return it may be half
// made and is not to be used.
bool readStandings(const LadderStore& store, LadderStandings* standings, std::string* error) {
  *standings = LadderStandings{};
  std::vector<LadderEntry> entries;
  std::vector<PairCount> pairs;
  long long held = 0;
  if (!store.entries(&entries, error) || !store.pairCounts(&pairs, error) ||
      !store.battleCounts(&held, &standings->battlesDone, error)) {
    return false;
  }
  standings->pairs = pairCountsOf(pairs);
  std::map<long long, double> anchors = partnerAnchors(entries);
  standings->anchored = !anchors.empty();
  // Same order as the entries, and both branches below must keep it: ratings are matched to
  // entries by index, not by id.
  std::vector<long long> ids;
  for (const LadderEntry& entry : entries) ids.push_back(entry.id);
  // The ratings play kept after its last round, where it kept them: made
  // once there, read by every table and page. A store with none kept has
  // them made here.
  std::vector<RatingPoint> kept;
  if (!store.latestRatings(&kept, error)) return false;
  std::vector<LadderRating> ratings;
  // On this path ratedAfter stays -1, which tells the printers that the ratings were made for this
  // table.
  if (kept.empty()) {
    ratings = rateLadder(ids, standings->pairs, anchors);
  } else {
    // Points into `kept`, which must stay unchanged while this map is in use.
    std::map<long long, const RatingPoint*> byEntry;
    for (const RatingPoint& point : kept) byEntry[point.entry] = &point;
    // One point speaks for all, since the store keeps the ratings of every entry after one number
    // of battles.
    standings->ratedAfter = kept.front().afterBattle;
    // An entry without a kept point, such as one added since, stays at the default rating unless
    // it is anchored; then its value is fixed and its interval has no width.
    for (long long id : ids) {
      LadderRating rating;
      rating.entry = id;
      auto point = byEntry.find(id);
      if (point != byEntry.end()) {
        rating.rated = point->second->rated;
        rating.unbounded = point->second->unbounded;
        rating.bounded = point->second->bounded;
        rating.elo = point->second->elo;
        rating.low = point->second->low;
        rating.high = point->second->high;
      } else if (anchors.count(id) > 0) {
        rating.rated = rating.bounded = true;
        rating.elo = rating.low = rating.high = anchors[id];
      }
      // Set from today's anchors in either case, because a kept point doesn't record whether its
      // entry was held.
      rating.held = anchors.count(id) > 0;
      ratings.push_back(rating);
    }
  }
  // Each entry's record, in one pass over the pairs.
  std::map<long long, size_t> place;
  // These indices hold only until the sort below, so all counting by `place` has to come before
  // it.
  for (size_t i = 0; i < entries.size(); ++i) {
    place[entries[i].id] = i;
    EntryStanding standing;
    standing.entry = entries[i];
    standing.rating = ratings[i];
    // Games are added up from the pairs below, so whatever count the rating came with has to go
    // first.
    standing.rating.games = 0;
    standings->entries.push_back(std::move(standing));
  }
  // Each pair is credited once to either side: 4-1-2 over 3 battles gives the first 4 won and 2
  // lost, the second 2 won and 4 lost, and both 3 battles and 7 games.
  for (const auto& [key, pair] : standings->pairs) {
    for (bool first : {true, false}) {
      auto at = place.find(first ? key.first : key.second);
      // Entries and pairs come from separate store calls, so a pair may name an entry added
      // between them; only that side is skipped.
      if (at == place.end()) continue;
      EntryStanding& standing = standings->entries[at->second];
      standing.battles += pair.battles;
      standing.won += first ? pair.firstWins : pair.secondWins;
      standing.drawn += pair.draws;
      standing.lost += first ? pair.secondWins : pair.firstWins;
      standing.rating.games += pair.games();
    }
  }
  for (EntryStanding& standing : standings->entries) {
    if (!store.entryProblems(standing.entry.id, &standing.problems, error)) return false;
  }
  // Unrated entries get ranks far outside real ratings: above all, then the rated, then below all,
  // and last those with nothing to place them.
  auto rank = [](const EntryStanding& s) {
    const LadderRating& r = s.rating;
    return r.rated ? r.elo : r.unbounded > 0 ? 1e9 : r.unbounded < 0 ? -1e9 : -2e9;
  };
  // Stable, so that equal ranks keep the order in which the store gave the entries. Retirement is
  // compared first: a retired entry comes after all in play, however high its rating.
  std::stable_sort(standings->entries.begin(), standings->entries.end(),
                   [&](const EntryStanding& a, const EntryStanding& b) {
                     if (a.entry.retired != b.entry.retired) return !a.entry.retired;
                     return rank(a) > rank(b);
                   });
  return true;
}

std::string standingsText(const LadderStandings& standings) {
  // Starts at the length of the heading "entry". Names are measured after plainText, as they are
  // printed, so the padding fits.
  size_t width = 5;
  std::map<long long, std::string> names;
  for (const EntryStanding& each : standings.entries) {
    names[each.entry.id] = plainText(playingLabel(each.entry));
    width = std::max(width, names[each.entry.id].size());
  }
  // The "after" part appears only where kept ratings lag behind: 12 battles done with ratings kept
  // after 10 ends in "after 10 battles".
  std::string out = "ladder: " + std::to_string(standings.battlesDone) +
                    (standings.battlesDone == 1 ? " battle" : " battles") + ", ratings on " +
                    (standings.anchored ? "the partners' scale" : "the ladder's own scale") +
                    (standings.ratedAfter >= 0 && standings.ratedAfter != standings.battlesDone
                         ? " after " + std::to_string(standings.ratedAfter) + " battles"
                         : "") +
                    "\n\n";
  // The column widths here repeat those of the rows below; change both together.
  out += "  #  " + padRight("entry", width) +
         printed(" %7s %6s %5s %5s %5s  %-22s %s\n", "battles", "games", "won", "drawn", "lost",
                 "elo (95%)", "problems");
  int place = 0;
  for (const EntryStanding& each : standings.entries) {
    std::string problems;
    for (const auto& [word, times] : each.problems) {
      problems += (problems.empty() ? "" : ", ") + std::to_string(times) + " " + word;
    }
    // A semicolon sets retirement apart from the counted problems, as in "2 late, 1 crash;
    // retired".
    if (each.entry.retired) problems += problems.empty() ? "retired" : "; retired";
    out += printed("%3d  ", ++place) + padRight(names[each.entry.id], width) +
           printed(" %7lld %6lld %5lld %5lld %5lld  %-22s %s\n", each.battles,
                   each.rating.games, each.won, each.drawn, each.lost,
                   ratingText(each.rating).c_str(), problems.c_str());
  }
  if (!standings.pairs.empty()) {
    out += "\ngames won-drawn-lost, each against each:\n";
    for (const auto& [key, pair] : standings.pairs) {
      out += "  " + padRight(names[key.first], width) + " against " +
             padRight(names[key.second], width) +
             printed("  %lld-%lld-%lld in %lld %s\n", pair.firstWins, pair.draws,
                     pair.secondWins, pair.battles, pair.battles == 1 ? "battle" : "battles");
    }
  }
  return out;
}

Json entryJson(const EntryStanding& each, const PairCounts& pairs, bool withRecords) {
  const LadderRating& rating = each.rating;
  std::vector<std::pair<std::string, Json>> problems;
  for (const auto& [word, times] : each.problems) problems.push_back({word, integerValue(times)});
  // A low or high is null for two reasons: the entry is unrated, or it is rated but its interval
  // isn't known. In the second case elo still has its number.
  std::vector<std::pair<std::string, Json>> fields = {
      {"entry", integerValue(each.entry.id)},
      {"label", stringValue(each.entry.label)},
      {"version", integerValue(each.entry.version)},
      {"name", stringValue(playingLabel(each.entry))},
      {"hash", stringValue(each.entry.hash)},
      {"in_play", boolValue(!each.entry.retired)},
      {"battles", integerValue(each.battles)},
      {"games", integerValue(rating.games)},
      {"won", integerValue(each.won)},
      {"drawn", integerValue(each.drawn)},
      {"lost", integerValue(each.lost)},
      {"elo", eloValue(rating, rating.elo)},
      {"low", rating.bounded ? eloValue(rating, rating.low) : nullValue()},
      {"high", rating.bounded ? eloValue(rating, rating.high) : nullValue()},
      {"unbounded", integerValue(rating.unbounded)},
      {"held", boolValue(rating.held)},
      {"problems", objectValue(std::move(problems))},
  };
  // Without records the "against" field is absent, not empty, and `pairs` isn't read.
  if (withRecords) {
    std::vector<Json> against;
    for (const Opposed& other : recordsOf(each.entry.id, pairs)) {
      against.push_back(objectValue({{"entry", integerValue(other.opponent)},
                                     {"battles", integerValue(other.battles)},
                                     {"won", integerValue(other.won)},
                                     {"drawn", integerValue(other.drawn)},
                                     {"lost", integerValue(other.lost)}}));
    }
    fields.push_back({"against", arrayValue(std::move(against))});
  }
  return objectValue(std::move(fields));
}

Json standingsJson(const LadderStandings& standings, bool withRecords) {
  std::vector<Json> entries;
  for (const EntryStanding& each : standings.entries) {
    entries.push_back(entryJson(each, standings.pairs, withRecords));
  }
  // Ratings made for this table have no kept count, so "rated_after" then gives the battles done
  // and never shows the -1.
  return objectValue({{"battles", integerValue(standings.battlesDone)},
                      {"rated_after", standings.ratedAfter >= 0
                                          ? integerValue(standings.ratedAfter)
                                          : integerValue(standings.battlesDone)},
                      {"anchored", boolValue(standings.anchored)},
                      {"entries", arrayValue(std::move(entries))}});
}

}  // namespace sparring
