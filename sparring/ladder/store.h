#pragma once
// A ladder's store: where a ladder keeps what it is made of, behind one set
// of calls that a SQLite file answers (sqlite_store.h) and that a server's
// database can answer alike, so that nothing above it knows which. It
// keeps the ladder's entries: each a version of a robot, its files kept by
// the ladder under their hash (robot_files.h), added and retired, never
// deleted, so that their history stays. Each call is one transaction:
// what it changes is all there or none of it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sparring {

/// One version of a robot in a ladder.
struct LadderEntry {
  long long id = 0;       ///< the store's number of it, from 1
  std::string label;      ///< the robot's name in the ladder
  int version = 0;        ///< of its label, from 1
  std::string hash;       ///< of its files and command: which robot it is
  std::string command;    ///< how it runs from its stored files, as JSON (robot_files.h)
  long long addedAt = 0;  ///< in seconds since the epoch
  bool retired = false;   ///< out of play, its history kept
};

/// A battle of a ladder's: its seed and its entrants, in the order they
/// play, and where it stands.
struct LadderBattle {
  long long id = 0;
  uint64_t seed = 0;
  std::vector<long long> entrants;  ///< entries' ids
  int ticks = 0, games = 0;         ///< its games, and their most ticks; 0: not known
  enum class State { Planned, Playing, Done } state = State::Planned;
  std::string takenBy;       ///< the player that holds it, while Playing
  long long leaseUntil = 0;  ///< until when, in seconds since the epoch
  /// Where it is taken to be played again, to check its result: the
  /// check's number; 0 for the battle itself.
  long long check = 0;
};

/// What the battles of one pair of entries left, counted in games.
struct PairCount {
  long long first = 0, second = 0;  ///< entries' ids, first < second
  long long battles = 0;
  long long firstWins = 0, draws = 0, secondWins = 0;  ///< games, by points
  long long games() const { return firstWins + draws + secondWins; }
};

/// What one battle's result adds to the ladder's counts, as its results
/// line tells it (tally.h): kept beside the line, so that a table or a
/// schedule reads the counts and never every line.
struct BattleTally {
  PairCount pair;  ///< its battles 1; none where the battle is not of two
  /// Each problem an entrant had: its entry and the problem's word.
  std::vector<std::pair<long long, std::string>> problems;
};

/// An entry's rating as the ladder had it after a number of battles done.
struct RatingPoint {
  long long afterBattle = 0;  ///< battles done
  long long entry = 0;
  bool rated = false;    ///< false: it won or lost all it played, or played nothing
  int unbounded = 0;     ///< unrated: 1 above the rest, -1 below them
  bool bounded = false;  ///< its interval is known
  double elo = 0, low = 0, high = 0;
};

/// A battle of an entry's, with its result where it is done.
struct EntryBattle {
  LadderBattle battle;
  std::string line;  ///< its results line; "" until it is done
};

/// A battle's result as its player hands it in.
struct BattleReport {
  long long battle = 0;
  long long check = 0;     ///< the check it was played for; 0: the battle itself
  std::string player;
  std::string holder;      ///< the process of the player's that held it; "": the player
  std::string line;        ///< its results line
  std::string transcript;  ///< the hash of every line its robots and host said
  BattleTally tally;       ///< what its line adds to the counts
};

/// The report of battle `battle`'s own result, without a transcript.
inline BattleReport reportOf(long long battle, std::string player, std::string line,
                             BattleTally tally) {
  BattleReport report;
  report.battle = battle;
  report.player = std::move(player);
  report.line = std::move(line);
  report.tally = std::move(tally);
  return report;
}

/// A player of a ladder's battles that is not this machine's own: its
/// name, when it was last heard of, what it played, and what the checks of
/// its results found.
struct LadderWorker {
  std::string name;
  long long addedAt = 0, seenAt = 0;  ///< in seconds since the epoch
  long long battles = 0;              ///< its results in the ladder
  long long firstAt = 0;              ///< when its first result came
  long long checksPassed = 0, checksFailed = 0;
  bool quarantined = false;           ///< its results set aside, until a person clears it
  long long proof = 0;                ///< the battle whose check found it out
};

/// What came of a battle's result handed in.
enum class Reported {
  Counted,    ///< its result is in, and the battle done
  Already,    ///< it was in already: counted once
  LostLease,  ///< the player no longer held the battle: dropped
  Quarantined,  ///< the player's results are set aside: dropped
};

struct LadderStore {
  /// Adds `entry` (its label, hash and command) as its label's next
  /// version, unless the label already has a version of the same hash:
  /// `stored` is what the store holds, with `known` set if it held it
  /// already.
  std::function<bool(const LadderEntry& entry, LadderEntry* stored, bool* known,
                     std::string* error)>
      addEntry;
  /// Every entry, retired or not, by label and version.
  std::function<bool(std::vector<LadderEntry>* entries, std::string* error)> entries;
  /// Takes `version` of `label` out of play (0: its latest in play);
  /// false, saying why, where there is no such entry in play.
  std::function<bool(const std::string& label, int version, LadderEntry* retired,
                     std::string* error)>
      retire;
  /// Plans the battle `plan` tells (its seed, entrants, ticks and games),
  /// taken at once by its `takenBy` until its `leaseUntil` where it names
  /// one; `planned` is it, with its id.
  std::function<bool(const LadderBattle& plan, LadderBattle* planned, std::string* error)>
      planBattle;
  /// Takes the first battle planned, or one whose lease ran out by `now`,
  /// for `player` until `leaseUntil`: `taken`, with `found` false where
  /// there is none.
  std::function<bool(const std::string& player, long long now, long long leaseUntil,
                     LadderBattle* taken, bool* found, std::string* error)>
      takeBattle;
  /// Hands in a battle's result: counted where its player still holds it,
  /// once whatever comes after. A worker's result may be held back until
  /// another has played the battle again and found the same (checks.h).
  std::function<bool(const BattleReport& report, Reported* reported, std::string* error)>
      reportBattle;
  /// Counts the results that workers on other machines handed in
  /// (worker_link.h), in the order they came: each, and what came of it.
  std::function<bool(std::vector<std::pair<BattleReport, Reported>>* counted,
                     std::string* error)>
      countHandIns;
  /// Gives back every battle `player` holds, to be played again.
  std::function<bool(const std::string& player, std::string* error)> releaseBattles;
  /// Holds every battle `player` holds until `leaseUntil`.
  std::function<bool(const std::string& player, long long leaseUntil, std::string* error)>
      renewLeases;
  /// Every battle planned and not yet counted, by id.
  std::function<bool(std::vector<LadderBattle>* battles, std::string* error)> undoneBattles;
  /// Adds a worker of `name` whose token hashes to `tokenHash` (SHA-256,
  /// in hexadecimal); false where the name is taken.
  std::function<bool(const std::string& name, const std::string& tokenHash, std::string* error)>
      addWorker;
  /// Lets the worker of `name` in where `token` is its own and it is not
  /// quarantined, and marks it heard of now; false, saying why, if not.
  std::function<bool(const std::string& name, const std::string& token, std::string* error)>
      signIn;
  /// Every worker, by name; and one let out of quarantine by a person.
  std::function<bool(std::vector<LadderWorker>* workers, std::string* error)> workers;
  std::function<bool(const std::string& name, std::string* error)> clearWorker;
  /// A robot's files packed (robot_pack.h), kept under their hash, for
  /// workers on other machines to fetch.
  std::function<bool(const std::string& hash, const std::string& pack, std::string* error)>
      keepRobotPack;
  std::function<bool(const std::string& hash, std::string* pack, bool* found, std::string* error)>
      robotPack;
  /// Every battle, by id.
  std::function<bool(std::vector<LadderBattle>* battles, std::string* error)> battles;
  /// The result lines of every battle done, by battle.
  std::function<bool(std::vector<std::string>* lines, std::string* error)> results;
  /// The battle of `id` with its line; `found` false where there is none.
  std::function<bool(long long id, EntryBattle* battle, bool* found, std::string* error)> battle;
  /// How many battles the ladder holds, and how many of them are done.
  std::function<bool(long long* held, long long* done, std::string* error)> battleCounts;
  /// The counts of every pair that met.
  std::function<bool(std::vector<PairCount>* pairs, std::string* error)> pairCounts;
  /// The last `most` battles of `entry`, the latest first.
  std::function<bool(long long entry, int most, std::vector<EntryBattle>* battles,
                     std::string* error)>
      entryBattles;
  /// The problems `entry` had, by word, and how often.
  std::function<bool(long long entry, std::vector<std::pair<std::string, long long>>* problems,
                     std::string* error)>
      entryProblems;
  /// Keeps the ratings of `points`, every entry's after one number of
  /// battles, as the latest; reads those of `entry` back, by battles; and
  /// reads the latest of every entry.
  std::function<bool(const std::vector<RatingPoint>& points, std::string* error)> keepRatings;
  std::function<bool(long long entry, std::vector<RatingPoint>* points, std::string* error)>
      ratingsOf;
  std::function<bool(std::vector<RatingPoint>* points, std::string* error)> latestRatings;
  /// What the ladder says of itself, by name ("seed"): `value`, "" if it
  /// says nothing of it; and said anew.
  std::function<bool(const std::string& name, std::string* value, std::string* error)> readSetting;
  std::function<bool(const std::string& name, const std::string& value, std::string* error)>
      writeSetting;
  /// Where a store that many processes share says what changed: battles
  /// planned ("planned") or results handed in ("handed_in"). Listening on
  /// one; the descriptor that becomes readable when another process said
  /// so (-1 for a store that says nothing, as a file); and whether one did
  /// since the last look.
  std::function<bool(const std::string& what, std::string* error)> listenFor;
  std::function<int()> changeFd;
  std::function<bool()> takeChanges;
  /// Holds the ladder for this process's play, for as long as it lives:
  /// false, saying so, where another play holds it (a store many machines
  /// share; a folder's is held by its lock file, play.h).
  std::function<bool(std::string* error)> holdPlay;
  /// The version of the store's schema.
  std::function<int()> schemaVersion;
};

}  // namespace sparring
