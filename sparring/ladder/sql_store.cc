// A ladder's store over a SQL database.
#include "sparring/ladder/sql_store.h"

#include <time.h>

#include "sparring/common/sha256.h"
#include "sparring/ladder/checks.h"
#include "sparring/ladder/line_coding.h"
#include "sparring/ladder/schema.h"
#include "sparring/ladder/tally.h"

namespace sparring {

namespace {

using Rows = std::vector<SqlRow>;

// Whole seconds since 1970 by this machine's clock. Stamps such as added_at, retired_at, done_at
// and seen_at come from here, while the time a lease is compared with in takeBattle is passed in
// by the caller.
long long now() { return static_cast<long long>(time(nullptr)); }

// The order of these columns is what entryAt reads by position, and wordsOf spells out the same
// seven with a table prefix, so a change here must be made in all three places. The trailing space
// lets a WHERE or ORDER BY be joined straight on.
constexpr const char* kEntryColumns =
    "SELECT id, label, version, hash, command, added_at, retired_at FROM entries ";

// Reads a row by position, so it fits just those queries that select the columns in the order of
// kEntryColumns. A retirement is kept as a time in the table but comes out as a plain flag: any
// non-null retired_at means retired.
LadderEntry entryAt(const SqlRow& row) {
  LadderEntry entry;
  entry.id = numberAt(row, 0);
  entry.label = textAt(row, 1);
  entry.version = static_cast<int>(numberAt(row, 2));
  entry.hash = textAt(row, 3);
  entry.command = textAt(row, 4);
  entry.addedAt = numberAt(row, 5);
  entry.retired = !nullAt(row, 6);
  return entry;
}

/// Tells the processes listening that `what` changed, once the transaction
/// under way commits; in a store that many share.
bool sayChanged(const SqlDatabase& db, const char* what, std::string* error) {
  // In any other dialect there is nobody to tell, and that counts as success, so callers can chain
  // this with && without asking which database they have.
  if (db.dialect != Dialect::Postgres) return true;
  // PostgreSQL delivers a notification at commit and drops it on rollback, so a listener never
  // wakes for a change it cannot read yet. The channel for "planned" is "ladder_planned", the same
  // prefix listenFor puts on.
  return sqlRun(db, "SELECT pg_notify(?1, '')", error, {sqlText(std::string("ladder_") + what)});
}

/// The schema's version the store has: 0 for a database with no ladder in
/// it yet, -1 (saying why) for one that cannot be read.
int versionOf(const SqlDatabase& db, std::string* error) {
  // The catalogue is asked first because selecting from a table that is not there would be an
  // error, and a new, empty database must read as version 0 instead of as a failure.
  const char* table = db.dialect == Dialect::Sqlite
                          ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                            "name = 'ladder_meta'"
                          : "SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() "
                            "AND tablename = 'ladder_meta'";
  long long there = 0;
  if (!sqlNumberOf(db, table, &there, error)) return -1;
  if (there == 0) return 0;
  Rows rows;
  if (!db.run("SELECT value FROM ladder_meta WHERE name = 'schema_version'", {}, &rows, error)) {
    return -1;
  }
  // A ladder_meta table without its version row also counts as version 0. atoi gives 0 for text
  // that does not start with a number.
  return rows.empty() ? 0 : atoi(textAt(rows[0], 0).c_str());
}

// Declared ahead because migrate calls it, while its definition needs countResult and lineOf from
// further down.
bool recount(const SqlDatabase& db, std::string* error);

/// Runs the migrations the store has not had yet, each in a transaction.
bool migrate(const SqlDatabase& db, std::string* error) {
  // Keeps the version found before any migration runs. The last line needs that older value: 0 is
  // a new store with nothing to count, 1 or 2 is a store whose results came before the counts, and
  // 3 or more has its counts already.
  int version = 0;
  // The body assigns and tests in one step, so a version of -1 makes the read itself fail, with
  // the reason already in `error`.
  if (!sqlRead(db, error, [&] { return (version = versionOf(db, error)) >= 0; })) return false;
  // A store ahead of this program is refused before anything is written, since its tables may no
  // longer fit the statements used here.
  if (version > latestSchemaVersion()) {
    *error = "the ladder was made by a newer sparring (its schema is version " +
             std::to_string(version) + "; this sparring knows up to " +
             std::to_string(latestSchemaVersion()) + ")";
    return false;
  }
  // The new version number is written in the same transaction as the statements that lead to it.
  // If one fails, the store stays at the last finished migration, and the next opening goes on
  // from there.
  for (const Migration& migration : ladderMigrations(db.dialect)) {
    if (migration.version <= version) continue;
    bool ran = sqlTransaction(db, error, [&] {
      // Another opener may have run it meanwhile.
      int now = versionOf(db, error);
      if (now < 0) return false;
      // The version is read again inside the transaction because the one read at the start may be
      // stale by now. Finding this step done already is a success with nothing to run.
      if (now >= migration.version) return true;
      for (const std::string& statement : migration.statements) {
        if (!sqlRun(db, statement.c_str(), error)) return false;
      }
      // An upsert, since the first migration finds no version row and the later ones must replace
      // it.
      return sqlRun(db,
                    "INSERT INTO ladder_meta (name, value) VALUES ('schema_version', ?1) "
                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                    error, {sqlText(std::to_string(migration.version))});
    });
    if (!ran) return false;
  }
  // The counts came with version 3: made from the results of before.
  return version == 0 || version >= 3 || recount(db, error);
}

// An entry is the same as a stored one when both label and hash match. The stored row then comes
// back as it is, with `known` set: a command that differs is not taken over, and a retired entry
// is found too and stays retired. Otherwise the entry gets the next version of its label and the
// next id of the whole table.
bool addEntry(const SqlDatabase& db, const LadderEntry& entry, LadderEntry* stored, bool* known,
              std::string* error) {
  return sqlTransaction(db, error, [&] {
    // The look-up and the insert share one transaction, so the numbers worked out from MAX below
    // belong to the same unit of work as the row that uses them.
    Rows same;
    if (!db.run((std::string(kEntryColumns) + "WHERE label = ?1 AND hash = ?2").c_str(),
                {sqlText(entry.label), sqlText(entry.hash)}, &same, error)) {
      return false;
    }
    if (!same.empty()) {
      *stored = entryAt(same[0]);
      *known = true;
      return true;
    }
    // Versions count per label and ids over all labels. A label with versions 1 and 2 gets 3, and
    // a label not seen before gets 1, because COALESCE turns the missing maximum into 0 before 1
    // is added.
    long long version = 0;
    *stored = entry;
    if (!sqlNumberOf(db, "SELECT COALESCE(MAX(version), 0) + 1 FROM entries WHERE label = ?1",
                     &version, error, {sqlText(entry.label)}) ||
        !sqlNumberOf(db, "SELECT COALESCE(MAX(id), 0) + 1 FROM entries", &stored->id, error)) {
      return false;
    }
    // The id was written straight into `stored` by the query above; the other fields the store
    // decides are set here, over whatever the caller had in `entry`.
    stored->version = static_cast<int>(version);
    stored->addedAt = now();
    stored->retired = false;
    *known = false;
    return sqlRun(db,
                  "INSERT INTO entries (label, hash, command, id, version, added_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  error,
                  {sqlText(stored->label), sqlText(stored->hash), sqlText(stored->command),
                   sqlNumber(stored->id), sqlNumber(stored->version), sqlNumber(stored->addedAt)});
  });
}

// Lists retired entries too, with their flag set; a caller that wants those in play must filter. A
// label's versions come out together, oldest first.
bool listEntries(const SqlDatabase& db, std::vector<LadderEntry>* entries, std::string* error) {
  return sqlRead(db, error, [&] {
    // Cleared inside the body, so that a body run a second time starts from an empty list and does
    // not append to half of an earlier one.
    entries->clear();
    Rows rows;
    if (!db.run((std::string(kEntryColumns) + "ORDER BY label, version").c_str(), {}, &rows,
                error)) {
      return false;
    }
    for (const SqlRow& row : rows) entries->push_back(entryAt(row));
    return true;
  });
}

// Retires one version of a label, or with version 0 the highest one still in play. With versions
// 1, 2 and 3 of which 3 is retired, version 0 picks 2. An entry already retired is not found, so
// its first retirement time is never overwritten.
bool retire(const SqlDatabase& db, const std::string& label, int version, LadderEntry* retired,
            std::string* error) {
  return sqlTransaction(db, error, [&] {
    // Both forms use ?1 and ?2, so the same two values can be bound to either. The test ?2 = 0
    // also means that a negative version matches no row and ends in the error below.
    std::string which = version > 0 ? "WHERE label = ?1 AND retired_at IS NULL AND version = ?2"
                                    : "WHERE label = ?1 AND retired_at IS NULL AND ?2 = 0 "
                                      "ORDER BY version DESC LIMIT 1";
    Rows found;
    if (!db.run((std::string(kEntryColumns) + which).c_str(), {sqlText(label), sqlNumber(version)},
                &found, error)) {
      return false;
    }
    if (found.empty()) {
      *error = "the ladder has no " + label +
               (version > 0 ? " version " + std::to_string(version) : std::string()) + " in play";
      return false;
    }
    *retired = entryAt(found[0]);
    // The row was read while the entry was still in play, so the flag is set by hand to hand back
    // the entry as it stands after the update.
    retired->retired = true;
    return sqlRun(db, "UPDATE entries SET retired_at = ?1 WHERE id = ?2", error,
                  {sqlNumber(now()), sqlNumber(retired->id)});
  });
}

// Any name other than "done" and "playing" reads as Planned, so a state added to the tables needs
// a branch here as well.
LadderBattle::State stateNamed(const std::string& name) {
  return name == "done"      ? LadderBattle::State::Done
         : name == "playing" ? LadderBattle::State::Playing
                             : LadderBattle::State::Planned;
}

/// The battle of `id`, its entrants with it; `lock` holds its row to the
/// end of the transaction, in a database of many writers. A battle whose
/// result is held back until its check is still playing, held by the
/// worker that played it.
bool battleOf(const SqlDatabase& db, long long id, LadderBattle* battle, std::string* error,
              bool lock = false) {
  // The join is a LEFT JOIN so that a battle without a result still gives a row; r.counted and
  // r.played_by are then null.
  std::string sql =
      "SELECT b.id, b.seed, b.state, b.taken_by, b.lease_until, b.ticks, b.games, "
      "r.counted, r.played_by FROM battles b LEFT JOIN results r ON r.battle = b.id "
      "WHERE b.id = ?1";
  if (lock && db.dialect == Dialect::Postgres) sql += " FOR UPDATE OF b";
  Rows rows;
  if (!db.run(sql.c_str(), {sqlNumber(id)}, &rows, error)) return false;
  if (rows.empty()) {
    *error = "the ladder has no battle " + std::to_string(id);
    return false;
  }
  const SqlRow& row = rows[0];
  battle->id = numberAt(row, 0);
  // The database's integers are signed, so a seed is stored by casting its 64 bits and cast back
  // here. A seed of 2^64 - 1 is stored as -1 and comes back unchanged.
  battle->seed = static_cast<uint64_t>(numberAt(row, 1));
  battle->state = stateNamed(textAt(row, 2));
  battle->takenBy = textAt(row, 3);
  battle->leaseUntil = numberAt(row, 4);
  battle->ticks = static_cast<int>(numberAt(row, 5));
  battle->games = static_cast<int>(numberAt(row, 6));
  // A plain battle has check number 0. The take functions put the check's number in afterwards,
  // and reportIn uses a non-zero number to tell a check's report from a battle's.
  battle->check = 0;
  // The row itself says "done" here, so takeBattle will not hand the battle out again; just the
  // view given to callers says Playing. The row's taken_by was emptied when the result came in,
  // which is why the name is taken from the result.
  if (battle->state == LadderBattle::State::Done && !nullAt(row, 7) && numberAt(row, 7) == 0) {
    battle->state = LadderBattle::State::Playing;
    battle->takenBy = textAt(row, 8);
  }
  battle->entrants.clear();
  Rows entrants;
  // Place order matters: planBattle compares this list with a plan's entrants element by element,
  // so the same entrants in other places make a different battle.
  if (!db.run("SELECT entry FROM battle_entrants WHERE battle = ?1 ORDER BY place", {sqlNumber(id)},
              &entrants, error)) {
    return false;
  }
  for (const SqlRow& entrant : entrants) battle->entrants.push_back(numberAt(entrant, 0));
  return true;
}

// Ids are given out here, one above the latest, and not by the database. The battle, its entrants
// and the notice of it go into one transaction, so no reader sees a battle with only some of its
// entrants.
bool planBattle(const SqlDatabase& db, const LadderBattle& plan, LadderBattle* planned,
                std::string* error) {
  return sqlTransaction(db, error, [&] {
    // A retry of a plan whose commit landed finds it there, as the latest.
    long long id = 0, seed = -1;
    Rows latest;
    if (!db.run("SELECT id, seed FROM battles ORDER BY id DESC LIMIT 1", {}, &latest, error)) {
      return false;
    }
    // With no battles yet, id stays 0 and the first battle becomes number 1.
    if (!latest.empty()) {
      id = numberAt(latest[0], 0);
      seed = numberAt(latest[0], 1);
    }
    // The test for an empty table is needed besides the seed: the starting value -1 is also what a
    // seed of 2^64 - 1 becomes when cast, so comparing seeds alone could match a battle that does
    // not exist.
    if (!latest.empty() && seed == static_cast<long long>(plan.seed)) {
      LadderBattle there;
      if (!battleOf(db, id, &there, error)) return false;
      // The seed alone does not settle it. With other entrants this is a new battle that happens
      // to share the seed, and it is inserted under the next id.
      if (there.entrants == plan.entrants) {
        *planned = there;
        return true;
      }
    }
    ++id;
    if (!sayChanged(db, "planned", error)) return false;
    // A plan that names a taker starts out as 'playing' under that taker's lease, so no one else
    // can take it in between. Without a taker it is 'planned' and its lease is 0 whatever the plan
    // says.
    if (!sqlRun(db,
                "INSERT INTO battles (taken_by, id, seed, state, planned_at, ticks, games, "
                "lease_until) VALUES (?1, ?2, ?3, CASE WHEN ?1 = '' THEN 'planned' ELSE "
                "'playing' END, ?4, ?5, ?6, ?7)",
                error,
                {sqlText(plan.takenBy), sqlNumber(id), sqlNumber(static_cast<long long>(plan.seed)),
                 sqlNumber(now()), sqlNumber(plan.ticks), sqlNumber(plan.games),
                 sqlNumber(plan.takenBy.empty() ? 0 : plan.leaseUntil)})) {
      return false;
    }
    const std::vector<long long>& entrants = plan.entrants;
    for (size_t place = 0; place < entrants.size(); ++place) {
      if (!sqlRun(db, "INSERT INTO battle_entrants (battle, place, entry) VALUES (?1, ?2, ?3)",
                  error,
                  {sqlNumber(id), sqlNumber(static_cast<long long>(place)),
                   sqlNumber(entrants[place])})) {
        return false;
      }
    }
    // Read back instead of copied from `plan`, so the caller gets the id and state as stored.
    return battleOf(db, id, planned, error);
  });
}

/// Takes a check for `player` to play, of a battle another played: its
/// battle, with `check` its number. (In SQLite; PostgreSQL's take is its own.)
bool takeCheck(const SqlDatabase& db, const std::string& player, long long time,
               long long leaseUntil, LadderBattle* taken, bool* found, std::string* error) {
  // A check is never played by one who played that battle already.
  std::string choice =
      "SELECT c.id FROM checks c WHERE (c.state = 'planned' OR (c.state = 'playing' AND "
      "c.lease_until < ?2)) AND NOT EXISTS (SELECT 1 FROM results r WHERE r.battle = c.battle "
      "AND r.played_by = ?1) AND NOT EXISTS (SELECT 1 FROM checks d WHERE d.battle = c.battle "
      "AND d.played_by = ?1) ORDER BY c.id LIMIT 1";
  // Choosing and marking are one statement, so nothing can come between them. Besides planned
  // checks it picks those whose lease has run out: a lease until 100 can be taken over at 101, not
  // yet at 100. The two NOT EXISTS rule out a player whose result is being checked and one who has
  // finished a check of the same battle.
  Rows rows;
  if (!db.run(("UPDATE checks SET state = 'playing', taken_by = ?1, lease_until = ?3 "
               "WHERE id = (" +
               choice + ") RETURNING id, battle")
                  .c_str(),
              {sqlText(player), sqlNumber(time), sqlNumber(leaseUntil)}, &rows, error)) {
    return false;
  }
  // Nothing to take is a success. `found` is not touched here, which relies on takeBattle having
  // set it to false first.
  if (rows.empty()) return true;
  // battleOf describes the battle's own row, which is already done, so the state, taker and lease
  // are overwritten below with those of the check.
  if (!battleOf(db, numberAt(rows[0], 1), taken, error)) return false;
  taken->check = numberAt(rows[0], 0);
  taken->state = LadderBattle::State::Playing;
  taken->takenBy = player;
  taken->leaseUntil = leaseUntil;
  *found = true;
  return true;
}

// Hands `player` one piece of work, a check or a battle, held until `leaseUntil`. The result true
// with `found` false means that there is no work now; false means that the database failed.
bool takeBattle(const SqlDatabase& db, const std::string& player, long long time,
                long long leaseUntil, LadderBattle* taken, bool* found, std::string* error) {
  return sqlTransaction(db, error, [&] {
    *found = false;
    if (db.dialect == Dialect::Postgres) {
      // The database's own call, the one a worker's take makes too.
      Rows rows;
      // The player is passed for both of the call's first two arguments. An empty answer means no
      // work, as on the SQLite path.
      if (!db.run("SELECT taken_battle, taken_check FROM ladder_take_for(?1, ?1, ?2, ?3)",
                  {sqlText(player), sqlNumber(time), sqlNumber(leaseUntil)}, &rows, error)) {
        return false;
      }
      if (rows.empty()) return true;
      if (!battleOf(db, numberAt(rows[0], 0), taken, error)) return false;
      // The same fields as in takeCheck are set by hand, because for a check the battle's own row
      // does not say who plays it or until when.
      taken->check = numberAt(rows[0], 1);
      taken->state = LadderBattle::State::Playing;
      taken->takenBy = player;
      taken->leaseUntil = leaseUntil;
      *found = true;
      return true;
    }
    // Checks first: a worker's first results wait on them.
    if (!takeCheck(db, player, time, leaseUntil, taken, found, error)) return false;
    if (*found) return true;
    Rows rows;
    // Takes the lowest id among the battles that are planned or whose lease ended before `time`. A
    // player that stopped without a word thus loses its battle once the lease is over, and the
    // battle goes to whoever asks next.
    if (!db.run("UPDATE battles SET state = 'playing', taken_by = ?1, lease_until = ?3 "
                "WHERE id = (SELECT id FROM battles WHERE state = 'planned' OR "
                "(state = 'playing' AND lease_until < ?2) ORDER BY id LIMIT 1) RETURNING id",
                {sqlText(player), sqlNumber(time), sqlNumber(leaseUntil)}, &rows, error)) {
      return false;
    }
    // No battle is free: `found` is still false from the start of the body.
    if (rows.empty()) return true;
    *found = true;
    return battleOf(db, numberAt(rows[0], 0), taken, error);
  });
}

/// The words of battle `id`'s entrants that its line is packed against.
bool wordsOf(const SqlDatabase& db, long long id, std::string* words, std::string* error) {
  // The lines are packed in reportIn and reportCheck and unpacked in lineOf, each time against the
  // words made here. The columns and the order by place must stay the same for both directions, or
  // stored lines could no longer be unpacked.
  Rows rows;
  if (!db.run("SELECT e.id, e.label, e.version, e.hash, e.command, e.added_at, e.retired_at "
              "FROM battle_entrants b JOIN entries e ON e.id = b.entry WHERE b.battle = ?1 "
              "ORDER BY b.place",
              {sqlNumber(id)}, &rows, error)) {
    return false;
  }
  std::vector<LadderEntry> entrants;
  for (const SqlRow& row : rows) entrants.push_back(entryAt(row));
  std::vector<const LadderEntry*> each;
  // The pointers are gathered in a second loop, once `entrants` has stopped growing: push_back may
  // move a vector's elements, which would leave earlier pointers dangling.
  for (const LadderEntry& entry : entrants) each.push_back(&entry);
  *words = entrantWords(each);
  return true;
}

/// The result line of battle `id`, packed as `packed`.
bool lineOf(const SqlDatabase& db, const std::string& packed, long long id, std::string* line,
            std::string* error) {
  // The id must be the battle the line was stored for, since its entrants supply the words. A line
  // that does not unpack is an error and not an empty line, so the callers stop instead of leaving
  // a result out silently.
  std::string words;
  if (!wordsOf(db, id, &words, error)) return false;
  if (unpackLine(packed, words, line)) return true;
  *error =
      "the ladder's store holds a result of battle " + std::to_string(id) + " that cannot be read";
  return false;
}

/// Adds `more` to the count of battles done, kept so that it is read at once.
bool countDone(const SqlDatabase& db, long long more, std::string* error) {
  // Values in ladder_meta are text, so the sum is made through casts: '41' with 1 added becomes
  // '42'. Where the row is missing, `more` itself becomes the value, and recount uses that with 0
  // to start the count. Quarantine passes -1 by way of countResult.
  return sqlRun(db,
                "INSERT INTO ladder_meta (name, value) VALUES ('battles_done', ?1) "
                "ON CONFLICT (name) DO UPDATE SET value = "
                "CAST(CAST(ladder_meta.value AS BIGINT) + CAST(excluded.value AS BIGINT) AS TEXT)",
                error, {sqlText(std::to_string(more))});
}

/// Adds what a battle's result tells to the counts kept beside it, or
/// takes it off again where `sign` is -1.
bool addToCounts(const SqlDatabase& db, const BattleTally& tally, std::string* error,
                 int sign = 1) {
  // A tally whose pair has no battles touches no pair row. Otherwise each number is multiplied by
  // `sign` and added: a row of 5 battles and 3 first wins, given a tally of 1 and 1 with sign -1,
  // ends at 4 and 2. Rows that fall to 0 stay in the table, and the listing queries leave them
  // out.
  const PairCount& pair = tally.pair;
  if (pair.battles > 0 &&
      !sqlRun(db,
              "INSERT INTO pair_counts (first, second, battles, first_wins, draws, second_wins) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (first, second) DO UPDATE SET "
              "battles = pair_counts.battles + excluded.battles, "
              "first_wins = pair_counts.first_wins + excluded.first_wins, "
              "draws = pair_counts.draws + excluded.draws, "
              "second_wins = pair_counts.second_wins + excluded.second_wins",
              error,
              {sqlNumber(pair.first), sqlNumber(pair.second), sqlNumber(sign * pair.battles),
               sqlNumber(sign * pair.firstWins), sqlNumber(sign * pair.draws),
               sqlNumber(sign * pair.secondWins)})) {
    return false;
  }
  // Each problem in the list adds `sign` once, so an entry with the same kind listed twice goes up
  // by 2.
  for (const auto& [entry, kind] : tally.problems) {
    if (!sqlRun(db,
                "INSERT INTO entry_problems (kind, entry, times) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (entry, kind) DO UPDATE SET times = entry_problems.times + "
                "excluded.times",
                error, {sqlText(kind), sqlNumber(entry), sqlNumber(sign)})) {
      return false;
    }
  }
  return true;
}

/// What the results line `line` adds to the counts.
BattleTally tallyOfLine(const std::string& line) {
  // A line that cannot be parsed gives an empty tally and no error. Its battle is still counted as
  // done, because countResult adds to that total whatever the tally holds.
  ResultLine read;
  return readResultLine(line, &read) ? tallyOf(read) : BattleTally();
}

/// Counts the result of battle `id` now, adding `tally`; or takes it off
/// again where `sign` is -1.
bool countResult(const SqlDatabase& db, long long id, const BattleTally& tally, std::string* error,
                 int sign = 1) {
  // Keeps the result's `counted` flag, the pair and problem counts and the total of battles done
  // in step, so it must run inside a transaction. It does not look at the flag's present value: a
  // caller must know that the result is not counted yet, or for sign -1 that it is, or the counts
  // drift.
  return sqlRun(db, "UPDATE results SET counted = ?1 WHERE battle = ?2", error,
                {sqlNumber(sign > 0 ? 1 : 0), sqlNumber(id)}) &&
         addToCounts(db, tally, error, sign) && countDone(db, sign, error);
}

/// The worker of `name`, `found` false where it is not one (this
/// machine's own play is none).
bool workerOf(const SqlDatabase& db, const std::string& name, LadderWorker* worker, bool* found,
              std::string* error) {
  Rows rows;
  if (!db.run("SELECT name, added_at, seen_at, battles, first_at, checks_passed, checks_failed, "
              "quarantined_at, proof FROM workers WHERE name = ?1",
              {sqlText(name)}, &rows, error)) {
    return false;
  }
  *found = !rows.empty();
  // Not being a worker is an answer and not an error. `worker` is left as it was, so callers must
  // look at `found` before they read it.
  if (!*found) return true;
  const SqlRow& row = rows[0];
  worker->name = textAt(row, 0);
  worker->addedAt = numberAt(row, 1);
  worker->seenAt = numberAt(row, 2);
  worker->battles = numberAt(row, 3);
  worker->firstAt = numberAt(row, 4);
  worker->checksPassed = numberAt(row, 5);
  worker->checksFailed = numberAt(row, 6);
  // As with retired entries, the table keeps the time and the caller gets just the fact.
  worker->quarantined = !nullAt(row, 7);
  worker->proof = numberAt(row, 8);
  return true;
}

/// Sets aside every result of worker `name`, found out by the check of
/// battle `proof`: out of the counts, its battles to be played again by
/// others, and the worker given no more work until a person clears it.
bool quarantine(const SqlDatabase& db, const std::string& name, long long proof,
                std::string* error) {
  // The condition on quarantined_at keeps the first time and proof, and counts one failed check,
  // if the worker was set aside before. The steps after it run either way.
  if (!sqlRun(db,
              "UPDATE workers SET quarantined_at = ?1, proof = ?2, "
              "checks_failed = checks_failed + 1 WHERE name = ?3 AND quarantined_at IS NULL",
              error, {sqlNumber(now()), sqlNumber(proof), sqlText(name)})) {
    return false;
  }
  // The rows are all read before the loop starts, since the loop deletes from this same table.
  Rows results;
  if (!db.run("SELECT battle, line, counted, transcript FROM results WHERE played_by = ?1",
              {sqlText(name)}, &results, error)) {
    return false;
  }
  for (const SqlRow& result : results) {
    long long battle = numberAt(result, 0);
    std::string line;
    // Only a result with its flag at 1 was ever added to the counts, so only that is taken off; a
    // held one would push them below what they should be. The tally is made again from the stored
    // line, which must give the same numbers as when it was added.
    if (numberAt(result, 2) == 1 && (!lineOf(db, textAt(result, 1), battle, &line, error) ||
                                     !countResult(db, battle, tallyOfLine(line), error, -1))) {
      return false;
    }
    // The result is copied to set_aside before its row is deleted, with the line still packed. A
    // worker cleared later may play the same battle again, and then the copy kept first stays. The
    // battle's checks go along with the result they judged, and the battle returns to 'planned'.
    if (!sqlRun(db,
                "INSERT INTO set_aside (battle, played_by, transcript, line) VALUES (?1, ?2, ?3, "
                "?4) ON CONFLICT (battle, played_by) DO NOTHING",
                error,
                {sqlNumber(battle), sqlText(name), sqlText(textAt(result, 3)),
                 sqlBytes(textAt(result, 1))}) ||
        !sqlRun(db, "DELETE FROM checks WHERE battle = ?1", error, {sqlNumber(battle)}) ||
        !sqlRun(db, "DELETE FROM results WHERE battle = ?1", error, {sqlNumber(battle)}) ||
        !sqlRun(db,
                "UPDATE battles SET state = 'planned', taken_by = '', lease_until = 0, "
                "done_at = NULL WHERE id = ?1",
                error, {sqlNumber(battle)})) {
      return false;
    }
  }
  // Its word in the checks of others' battles is taken back, and what it
  // holds is given back.
  return sayChanged(db, "planned", error) &&
         sqlRun(db, "DELETE FROM checks WHERE played_by = ?1", error, {sqlText(name)}) &&
         sqlRun(db,
                "UPDATE battles SET state = 'planned', taken_by = '', lease_until = 0 "
                "WHERE state = 'playing' AND taken_by = ?1",
                error, {sqlText(name)}) &&
         sqlRun(db,
                "UPDATE checks SET state = 'planned', taken_by = '', lease_until = 0 "
                "WHERE state = 'playing' AND taken_by = ?1",
                error, {sqlText(name)});
}

/// Who holds the battle `report` is of: the process of its player's that
/// took it, or its player.
const std::string& holderOf(const BattleReport& report) {
  // This is the name compared with taken_by when a report comes in. Results are still stored under
  // the player's name, so several processes of one player can hold different battles and share one
  // record.
  return report.holder.empty() ? report.player : report.holder;
}

/// The key the share of results checked is drawn under: the ladder's own,
/// made at random the first time, and never shown to a worker.
bool checkKey(const SqlDatabase& db, SipKey* key, std::string* error) {
  // Reads the stored key, or makes and stores one on first use, so that later calls draw under the
  // same key. The first 32 characters must be hexadecimal digits: the first 16 become k0 and the
  // next 16 k1.
  Rows rows;
  if (!db.run("SELECT value FROM ladder_keys WHERE name = 'check_key'", {}, &rows, error)) {
    return false;
  }
  std::string value = rows.empty() ? makeWorkerToken() : textAt(rows[0], 0);
  // A token that comes back too short means that no random bytes were to be had. Stopping here
  // also keeps the two substr calls below within the string.
  if (value.size() < 32) {
    *error = "the system gives no randomness for the ladder's key of checks";
    return false;
  }
  if (rows.empty() && !sqlRun(db,
                              "INSERT INTO ladder_keys (name, value) VALUES ('check_key', ?1) "
                              "ON CONFLICT (name) DO NOTHING",
                              error, {sqlText(value)})) {
    return false;
  }
  key->k0 = std::stoull(value.substr(0, 16), nullptr, 16);
  key->k1 = std::stoull(value.substr(16, 16), nullptr, 16);
  return true;
}

// Takes in the replay of a battle that has a result already. It stores the replay, judges it
// together with the original and the earlier checks, and acts on the verdict: ask for another
// check, quarantine a worker, mark the entrants, or let the result stand. It runs inside
// reportIn's transaction, so all of that happens or none of it.
bool reportCheck(const SqlDatabase& db, const BattleReport& report, Reported* reported,
                 std::string* error) {
  // The check must belong to the battle the report names; a check number paired with another
  // battle finds no row and ends as a lost lease.
  std::string sql = "SELECT battle, state, taken_by FROM checks WHERE id = ?1 AND battle = ?2";
  // Holds the row to the end of the transaction, so that a second report of the same check waits
  // and then finds it done.
  if (db.dialect == Dialect::Postgres) sql += " FOR UPDATE";
  Rows rows;
  if (!db.run(sql.c_str(), {sqlNumber(report.check), sqlNumber(report.battle)}, &rows, error)) {
    return false;
  }
  if (rows.empty()) {
    // Set aside with its battle's result, or never made.
    *reported = Reported::LostLease;
    return true;
  }
  // Repeating a report that went through before is harmless: the answer is Already and nothing is
  // written.
  if (textAt(rows[0], 1) == "done") {
    *reported = Reported::Already;
    return true;
  }
  // The name decides and not the clock. A report that comes after its lease ran out is still
  // accepted as long as nobody else has taken the check since.
  if (textAt(rows[0], 1) != "playing" || textAt(rows[0], 2) != holderOf(report)) {
    *reported = Reported::LostLease;
    return true;
  }
  *reported = Reported::Counted;
  // The check is stored as done before the verdict is worked out, because the query for finished
  // checks below must include this one.
  std::string words;
  if (!wordsOf(db, report.battle, &words, error) ||
      !sqlRun(
          db,
          "UPDATE checks SET state = 'done', taken_by = '', lease_until = 0, played_by = ?1, "
          "transcript = ?2, line = ?3, done_at = ?4 WHERE id = ?5",
          error,
          {sqlText(report.player), sqlText(report.transcript),
           sqlBytes(packLine(report.line, words)), sqlNumber(now()), sqlNumber(report.check)})) {
    return false;
  }
  // What the battle's player said, and what each check of it found.
  Rows original, checks;
  if (!db.run("SELECT played_by, transcript, line, counted FROM results WHERE battle = ?1",
              {sqlNumber(report.battle)}, &original, error) ||
      !db.run("SELECT played_by, transcript, line FROM checks WHERE battle = ?1 AND "
              "state = 'done' ORDER BY id",
              {sqlNumber(report.battle)}, &checks, error)) {
    return false;
  }
  if (original.empty()) return true;
  // The original result goes in first and the checks follow by id. The counting at the end relies
  // on played.front() being the original.
  std::vector<PlayedResult> played;
  for (const Rows* each : {&original, &checks}) {
    for (const SqlRow& row : *each) {
      std::string line;
      if (!lineOf(db, textAt(row, 2), report.battle, &line, error)) return false;
      played.push_back({textAt(row, 0), textAt(row, 1), line});
    }
  }
  CheckVerdict verdict = judgeChecks(played);
  // A name with no row in workers, such as this machine's own play, makes the update touch
  // nothing, which is no error.
  for (const std::string& honest : verdict.passed) {
    if (!sqlRun(db, "UPDATE workers SET checks_passed = checks_passed + 1 WHERE name = ?1", error,
                {sqlText(honest)})) {
      return false;
    }
  }
  // The results so far do not settle it, so one more check is planned and a held result stays
  // held. Those who have already played this battle are passed over when that check is handed out.
  if (verdict.kind == CheckVerdict::Kind::Again) {
    return sayChanged(db, "planned", error) &&
           sqlRun(db, "INSERT INTO checks (battle, state) VALUES (?1, 'planned')", error,
                  {sqlNumber(report.battle)});
  }
  // The liar may be the battle's player or one of its checkers. For the player, quarantine has
  // deleted the result and planned the battle anew, so there is nothing left to count. For a
  // checker the result stands and goes on to the counting below.
  if (verdict.kind == CheckVerdict::Kind::Liar) {
    if (!quarantine(db, verdict.liar, report.battle, error)) return false;
    if (verdict.liar == textAt(original[0], 0)) return true;  // its result is gone with it
  }
  if (verdict.kind == CheckVerdict::Kind::NotReproducible) {
    LadderBattle battle;
    if (!battleOf(db, report.battle, &battle, error)) return false;
    // Just the problems are filled in, one for each entrant, with no pair result, so this leaves
    // wins and battles alone. The battle's own result is still counted afterwards.
    BattleTally marks;
    for (long long entrant : battle.entrants) marks.problems.push_back({entrant, kNotReproducible});
    if (!addToCounts(db, marks, error)) return false;
  }
  // The battle's own result stands: counted now where it was held back.
  if (numberAt(original[0], 3) == 0) {
    return countResult(db, report.battle, tallyOfLine(played.front().line), error);
  }
  return true;
}

/// Takes in `report`, in the transaction under way.
bool reportIn(const SqlDatabase& db, const BattleReport& report, Reported* reported,
              std::string* error) {
  // The player is looked up first, since a quarantined worker is turned away before its report can
  // touch a battle or a check. A player with no worker row goes on as this machine's own play: its
  // results are neither checked nor held back.
  LadderWorker worker;
  bool isWorker = false;
  if (!workerOf(db, report.player, &worker, &isWorker, error)) return false;
  if (isWorker && worker.quarantined) {
    *reported = Reported::Quarantined;
    return true;
  }
  // A check has its own row and lease, while its battle's row already says done and would answer
  // Already below.
  if (report.check != 0) return reportCheck(db, report, reported, error);
  Rows state;
  std::string sql = "SELECT state, taken_by FROM battles WHERE id = ?1";
  // Two reports of one battle are put in line by this lock: the second waits, then sees what the
  // first has written.
  if (db.dialect == Dialect::Postgres) sql += " FOR UPDATE";
  if (!db.run(sql.c_str(), {sqlNumber(report.battle)}, &state, error)) return false;
  if (state.empty()) {
    *error = "the ladder has no battle " + std::to_string(report.battle);
    return false;
  }
  if (textAt(state[0], 0) == "done") {
    *reported = Reported::Already;
    return true;
  }
  // As for checks, the holder's name is compared and not the lease's time, so a late report still
  // counts if the battle was not taken by another or released.
  if (textAt(state[0], 0) != "playing" || textAt(state[0], 1) != holderOf(report)) {
    *reported = Reported::LostLease;
    return true;
  }
  *reported = Reported::Counted;
  // A worker's first results, and a share of the rest, are played again
  // by another; the first are counted only once their check agrees.
  SipKey key;
  // The key is needed only to draw which of a worker's battles are checked, so it is not created
  // until the first worker reports.
  if (isWorker && !checkKey(db, &key, error)) return false;
  // worker.battles is the number handed in before this one, as it is raised only at the end. A new
  // worker reports its first battle with 0 here.
  bool checked = isWorker && checkedBattle(worker.battles, report.battle, key);
  // Held covers the results handed in while that number runs from 0 to kFirstChecked - 1. A held
  // result needs a check planned as well, because it is reportCheck that counts it once the check
  // agrees.
  bool held = isWorker && worker.battles < kFirstChecked;
  std::string words;
  // Each result goes in with counted 0, and countResult raises the flag in the same transaction if
  // the result is not held. The flag thus says 1 only after the counts took the result in.
  if (!wordsOf(db, report.battle, &words, error) ||
      !sqlRun(db,
              "INSERT INTO results (battle, line, played_by, transcript, counted) "
              "VALUES (?1, ?2, ?3, ?4, 0)",
              error,
              {sqlNumber(report.battle), sqlBytes(packLine(report.line, words)),
               sqlText(report.player), sqlText(report.transcript)})) {
    return false;
  }
  // Done, it is held by no one: its lease is let go.
  if (!sqlRun(db,
              "UPDATE battles SET state = 'done', done_at = ?1, taken_by = '', "
              "lease_until = 0 WHERE id = ?2",
              error, {sqlNumber(now()), sqlNumber(report.battle)})) {
    return false;
  }
  // The tally is the one in the report and must match the line stored with it: quarantine later
  // takes off what it reads from that line.
  if (!held && !countResult(db, report.battle, report.tally, error)) return false;
  // The check is planned along with the result, so a committed result drawn for checking always
  // has its check waiting.
  if (checked && (!sayChanged(db, "planned", error) ||
                  !sqlRun(db, "INSERT INTO checks (battle, state) VALUES (?1, 'planned')", error,
                          {sqlNumber(report.battle)}))) {
    return false;
  }
  // first_at is set while it is still 0 and kept from then on. For this machine's own play there
  // is no worker row, and the report ends here.
  return !isWorker || sqlRun(db,
                             "UPDATE workers SET battles = battles + 1, seen_at = ?1, first_at = "
                             "CASE WHEN first_at = 0 THEN ?1 ELSE first_at END WHERE name = ?2",
                             error, {sqlNumber(now()), sqlText(report.player)});
}

bool reportBattle(const SqlDatabase& db, const BattleReport& report, Reported* reported,
                  std::string* error) {
  // The whole report is one transaction, whichever of its many steps fails. countHandIns calls
  // reportIn directly instead, because it has to delete the hand-in within the same transaction.
  return sqlTransaction(db, error, [&] { return reportIn(db, report, reported, error); });
}

/// The counts made again from every result line: for a store whose
/// results came before the counts were kept.
bool recount(const SqlDatabase& db, std::string* error) {
  return sqlTransaction(db, error, [&] {
    // Everything derived is emptied first, since countResult only adds. Adding 0 to the total
    // creates its row, so a store without results ends with a count of 0 and not with none.
    if (!sqlRun(db, "DELETE FROM pair_counts", error) ||
        !sqlRun(db, "DELETE FROM entry_problems", error) ||
        !sqlRun(db, "DELETE FROM ladder_meta WHERE name = 'battles_done'", error) ||
        !countDone(db, 0, error)) {
      return false;
    }
    Rows all;
    if (!db.run("SELECT battle, line FROM results ORDER BY battle", {}, &all, error)) return false;
    // Every stored result is counted and its flag set to 1. One line that cannot be read undoes
    // the whole recount and leaves the old counts standing.
    for (const SqlRow& row : all) {
      std::string line;
      if (!lineOf(db, textAt(row, 1), numberAt(row, 0), &line, error) ||
          !countResult(db, numberAt(row, 0), tallyOfLine(line), error)) {
        return false;
      }
    }
    return true;
  });
}

// Gives back what `player` holds, battles and checks alike, without waiting for the leases to end.
// The name is matched against taken_by, so it must be the name the work was taken under. Finished
// work is not touched.
bool releaseBattles(const SqlDatabase& db, const std::string& player, std::string* error) {
  return sqlTransaction(db, error, [&] {
    return sqlRun(db,
                  "UPDATE battles SET state = 'planned', taken_by = '', lease_until = 0 "
                  "WHERE state = 'playing' AND taken_by = ?1",
                  error, {sqlText(player)}) &&
           sqlRun(db,
                  "UPDATE checks SET state = 'planned', taken_by = '', lease_until = 0 "
                  "WHERE state = 'playing' AND taken_by = ?1",
                  error, {sqlText(player)});
  });
}

// Sets a new end for everything the player holds, as a point in time and not as an addition. A
// lease that has already run out is renewed too, as long as no one has taken the work over.
bool renewLeases(const SqlDatabase& db, const std::string& player, long long leaseUntil,
                 std::string* error) {
  return sqlTransaction(db, error, [&] {
    return sqlRun(db,
                  "UPDATE battles SET lease_until = ?1 WHERE state = 'playing' AND taken_by = ?2",
                  error, {sqlNumber(leaseUntil), sqlText(player)}) &&
           sqlRun(db,
                  "UPDATE checks SET lease_until = ?1 WHERE state = 'playing' AND taken_by = ?2",
                  error, {sqlNumber(leaseUntil), sqlText(player)});
  });
}

// `sql` takes no parameters and must give a battle's id as its first column; its order is the
// order of the list. The full battles are read one by one through battleOf, so a held battle shows
// as playing here too.
bool battlesWhere(const SqlDatabase& db, const char* sql, std::vector<LadderBattle>* battles,
                  std::string* error) {
  return sqlRead(db, error, [&] {
    battles->clear();
    Rows ids;
    if (!db.run(sql, {}, &ids, error)) return false;
    for (const SqlRow& row : ids) {
      LadderBattle battle;
      if (!battleOf(db, numberAt(row, 0), &battle, error)) return false;
      // Moved to spare copying the entrants; `battle` is made afresh on each round, so nothing
      // reads it afterwards.
      battles->push_back(std::move(battle));
    }
    return true;
  });
}

// Gives the unpacked lines of counted results by battle id, not by the time they came in. Results
// still held back are left out, in keeping with the pair counts.
bool listResults(const SqlDatabase& db, std::vector<std::string>* lines, std::string* error) {
  return sqlRead(db, error, [&] {
    lines->clear();
    Rows all;
    if (!db.run("SELECT battle, line FROM results WHERE counted = 1 ORDER BY battle", {}, &all,
                error)) {
      return false;
    }
    for (const SqlRow& row : all) {
      std::string line;
      if (!lineOf(db, textAt(row, 1), numberAt(row, 0), &line, error)) return false;
      lines->push_back(std::move(line));
    }
    return true;
  });
}

// Needs a transaction around it and opens none: its callers wrap it in sqlRead, so that the battle
// and its line come from the same read.
bool battleWithLine(const SqlDatabase& db, long long id, EntryBattle* battle, bool* found,
                    std::string* error) {
  *found = false;
  long long there = 0;
  // Existence is asked separately because battleOf treats a missing battle as an error, whereas
  // here it is an ordinary answer with `found` false.
  if (!sqlNumberOf(db, "SELECT COUNT(*) FROM battles WHERE id = ?1", &there, error,
                   {sqlNumber(id)})) {
    return false;
  }
  if (there == 0) return true;
  if (!battleOf(db, id, &battle->battle, error)) return false;
  Rows line;
  // A held result gives no line, which fits with battleOf calling such a battle still playing. The
  // line is then left empty and the battle is still found.
  if (!db.run("SELECT line FROM results WHERE battle = ?1 AND counted = 1", {sqlNumber(id)}, &line,
              error)) {
    return false;
  }
  battle->line.clear();
  if (!line.empty() && !lineOf(db, textAt(line[0], 0), id, &battle->line, error)) return false;
  *found = true;
  return true;
}

bool listPairCounts(const SqlDatabase& db, std::vector<PairCount>* pairs, std::string* error) {
  return sqlRead(db, error, [&] {
    pairs->clear();
    Rows all;
    // Pairs whose battles were all taken off again by a quarantine keep a row of zeros, which is
    // left out here.
    if (!db.run("SELECT first, second, battles, first_wins, draws, second_wins "
                "FROM pair_counts WHERE battles > 0 ORDER BY first, second",
                {}, &all, error)) {
      return false;
    }
    for (const SqlRow& row : all) {
      PairCount pair;
      // The order of these pointers must follow the order of the columns in the SELECT above, as
      // they are matched by index.
      long long* fields[] = {&pair.first,     &pair.second, &pair.battles,
                             &pair.firstWins, &pair.draws,  &pair.secondWins};
      for (size_t k = 0; k < 6; ++k) *fields[k] = numberAt(row, k);
      pairs->push_back(pair);
    }
    return true;
  });
}

// Gives up to `most` battles of an entry, newest first. Battles without a counted result are among
// them and use up the limit, with an empty line.
bool listEntryBattles(const SqlDatabase& db, long long entry, int most,
                      std::vector<EntryBattle>* battles, std::string* error) {
  return sqlRead(db, error, [&] {
    battles->clear();
    Rows ids;
    if (!db.run("SELECT battle FROM battle_entrants WHERE entry = ?1 ORDER BY battle DESC "
                "LIMIT ?2",
                {sqlNumber(entry), sqlNumber(most)}, &ids, error)) {
      return false;
    }
    for (const SqlRow& row : ids) {
      EntryBattle battle;
      bool found = false;
      if (!battleWithLine(db, numberAt(row, 0), &battle, &found, error)) return false;
      if (found) battles->push_back(std::move(battle));
    }
    return true;
  });
}

bool listEntryProblems(const SqlDatabase& db, long long entry,
                       std::vector<std::pair<std::string, long long>>* problems,
                       std::string* error) {
  return sqlRead(db, error, [&] {
    problems->clear();
    Rows all;
    // As with the pairs, a problem whose count has gone back to 0 keeps its row and is left out
    // here.
    if (!db.run("SELECT kind, times FROM entry_problems WHERE entry = ?1 AND times > 0 "
                "ORDER BY kind",
                {sqlNumber(entry)}, &all, error)) {
      return false;
    }
    for (const SqlRow& row : all) problems->push_back({textAt(row, 0), numberAt(row, 1)});
    return true;
  });
}

// A value that is not known is stored as NULL, not as 0, which could be a real rating. readRatings
// turns the nulls back into the `rated` and `bounded` flags.
SqlValue realOrNull(bool known, double value) { return known ? sqlReal(value) : sqlNull(); }

// Stores one round of ratings and notes which battle it came after. The points must share one
// afterBattle: just the first one's is noted, and latestRatings reads the rows of that number
// alone.
bool keepRatings(const SqlDatabase& db, const std::vector<RatingPoint>& points,
                 std::string* error) {
  return sqlTransaction(db, error, [&] {
    for (const RatingPoint& point : points) {
      // Rating again after the same battle replaces the earlier numbers for the entry. The bounds
      // are written only for a point that is both rated and bounded, so a row never has bounds
      // without a rating.
      if (!sqlRun(db,
                  "INSERT INTO ratings (after_battle, entry, unbounded, elo, low, high) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (entry, after_battle) "
                  "DO UPDATE SET elo = excluded.elo, low = excluded.low, "
                  "high = excluded.high, unbounded = excluded.unbounded",
                  error,
                  {sqlNumber(point.afterBattle), sqlNumber(point.entry), sqlNumber(point.unbounded),
                   realOrNull(point.rated, point.elo),
                   realOrNull(point.rated && point.bounded, point.low),
                   realOrNull(point.rated && point.bounded, point.high)})) {
        return false;
      }
    }
    // With no points there is no battle to note, so the earlier round remains the latest.
    if (points.empty()) return true;
    return sqlRun(db,
                  "INSERT INTO ladder_meta (name, value) VALUES ('rated_after', ?1) "
                  "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                  error, {sqlText(std::to_string(points.front().afterBattle))});
  });
}

/// The ratings `sql` gives, its ?1 bound to `number`.
bool readRatings(const SqlDatabase& db, const char* sql, long long number,
                 std::vector<RatingPoint>* points, std::string* error) {
  // `sql` must select after_battle, entry, unbounded, elo, low and high in that order, because the
  // fields are read by position.
  points->clear();
  Rows all;
  if (!db.run(sql, {sqlNumber(number)}, &all, error)) return false;
  for (const SqlRow& row : all) {
    RatingPoint point;
    point.afterBattle = numberAt(row, 0);
    point.entry = numberAt(row, 1);
    point.unbounded = static_cast<int>(numberAt(row, 2));
    // The two flags have no columns of their own: a null elo means not rated and a null low means
    // not bounded. They should be looked at before the numbers beside them are used.
    point.rated = !nullAt(row, 3);
    point.bounded = !nullAt(row, 4);
    point.elo = realAt(row, 3);
    point.low = realAt(row, 4);
    point.high = realAt(row, 5);
    points->push_back(point);
  }
  return true;
}

bool latestRatings(const SqlDatabase& db, std::vector<RatingPoint>* points, std::string* error) {
  return sqlRead(db, error, [&] {
    points->clear();
    long long after = -1;
    // MAX gives one row even when the setting is missing, and COALESCE makes it -1, so a ladder
    // never rated can be told from one rated after battle 0.
    if (!sqlNumberOf(db,
                     "SELECT COALESCE(MAX(CAST(value AS BIGINT)), -1) FROM ladder_meta "
                     "WHERE name = 'rated_after'",
                     &after, error)) {
      return false;
    }
    // No ratings have been kept yet: an empty list and a success.
    if (after < 0) return true;
    // A look-up of each entry's, entries first (CROSS JOIN keeps that order
    // in SQLite): the ratings are kept by entry.
    const char* sql = db.dialect == Dialect::Sqlite
                          ? "SELECT r.after_battle, r.entry, r.unbounded, r.elo, r.low, r.high "
                            "FROM entries e CROSS JOIN ratings r ON r.entry = e.id AND "
                            "r.after_battle = ?1 ORDER BY r.entry"
                          : "SELECT r.after_battle, r.entry, r.unbounded, r.elo, r.low, r.high "
                            "FROM entries e JOIN ratings r ON r.entry = e.id AND "
                            "r.after_battle = ?1 ORDER BY r.entry";
    return readRatings(db, sql, after, points, error);
  });
}

// `tokenHash` must be the SHA-256 of the worker's token in the form sha256Of gives, since signIn
// compares it with that. The token itself is not stored.
bool addWorker(const SqlDatabase& db, const std::string& name, const std::string& tokenHash,
               std::string* error) {
  return sqlTransaction(db, error, [&] {
    long long there = 0;
    // Looked up first so that a name in use gives a message a person can act on.
    if (!sqlNumberOf(db, "SELECT COUNT(*) FROM workers WHERE name = ?1", &there, error,
                     {sqlText(name)})) {
      return false;
    }
    if (there > 0) {
      *error = "the ladder has a worker named " + name + " already";
      return false;
    }
    return sqlRun(db, "INSERT INTO workers (name, token_hash, added_at) VALUES (?1, ?2, ?3)", error,
                  {sqlText(name), sqlText(tokenHash), sqlNumber(now())});
  });
}

bool signIn(const SqlDatabase& db, const std::string& name, const std::string& token,
            std::string* error) {
  return sqlTransaction(db, error, [&] {
    Rows rows;
    if (!db.run("SELECT token_hash, quarantined_at FROM workers WHERE name = ?1", {sqlText(name)},
                &rows, error)) {
      return false;
    }
    // An unknown name and a wrong token get the same answer, so the message does not tell which
    // names exist.
    if (rows.empty() || !sameSecret(textAt(rows[0], 0), sha256Of(token))) {
      *error = "the ladder knows no worker " + name + " of that token";
      return false;
    }
    // Comes after the token test, so only the holder of the right token learns that the worker is
    // quarantined. The failed sign-in leaves seen_at as it was.
    if (!nullAt(rows[0], 1)) {
      *error = "worker " + name +
               " is quarantined: a check of its results found another result; it gets no work "
               "until it is cleared (sparring ladder worker-clear)";
      return false;
    }
    return sqlRun(db, "UPDATE workers SET seen_at = ?1 WHERE name = ?2", error,
                  {sqlNumber(now()), sqlText(name)});
  });
}

bool listWorkers(const SqlDatabase& db, std::vector<LadderWorker>* workers, std::string* error) {
  return sqlRead(db, error, [&] {
    workers->clear();
    Rows names;
    if (!db.run("SELECT name FROM workers ORDER BY name", {}, &names, error)) return false;
    // Goes through workerOf for each name, so the columns of a worker are read in one place only.
    for (const SqlRow& row : names) {
      LadderWorker worker;
      bool found = false;
      if (!workerOf(db, textAt(row, 0), &worker, &found, error)) return false;
      if (found) workers->push_back(worker);
    }
    return true;
  });
}

// Lifts a quarantine. What was set aside stays set aside, and its battles are played again like
// any others. Clearing a worker that is not quarantined also succeeds and puts its number of
// battles back to 0.
bool clearWorker(const SqlDatabase& db, const std::string& name, std::string* error) {
  return sqlTransaction(db, error, [&] {
    long long there = 0;
    if (!sqlNumberOf(db, "SELECT COUNT(*) FROM workers WHERE name = ?1", &there, error,
                     {sqlText(name)})) {
      return false;
    }
    if (there == 0) {
      *error = "the ladder has no worker named " + name;
      return false;
    }
    // With battles at 0, reportIn treats the worker as new: its next results are held until a
    // check agrees. The counts of passed and failed checks are kept.
    return sqlRun(db,
                  "UPDATE workers SET quarantined_at = NULL, proof = 0, battles = 0 "
                  "WHERE name = ?1",
                  error, {sqlText(name)});
  });
}

/// Counts the results workers handed in, each in a transaction of its own,
/// in the order they came: what came of each into `counted`.
bool countHandIns(const SqlDatabase& db, std::vector<std::pair<BattleReport, Reported>>* counted,
                  std::string* error) {
  // Works through the hand-ins until none is left. A failure ends the run, but the hand-ins before
  // it stay counted, and the next call starts at the one that failed.
  counted->clear();
  for (;;) {
    bool more = false;
    bool done = sqlTransaction(db, error, [&] {
      Rows rows;
      // Fetches one hand-in per transaction, lowest id first. Order matters, because how many
      // results a worker has handed in decides whether the next one is held.
      if (!db.run("SELECT id, battle, check_id, player, line, transcript, holder FROM hand_ins "
                  "ORDER BY id LIMIT 1",
                  {}, &rows, error)) {
        return false;
      }
      more = !rows.empty();
      if (!more) return true;
      BattleReport report;
      report.battle = numberAt(rows[0], 1);
      report.check = numberAt(rows[0], 2);
      report.player = textAt(rows[0], 3);
      report.line = textAt(rows[0], 4);
      report.transcript = textAt(rows[0], 5);
      report.holder = textAt(rows[0], 6);
      // The tally is made here from the line itself, so the counts rest on the same text that is
      // stored.
      report.tally = tallyOfLine(report.line);
      Reported reported = Reported::Counted;
      // Taking in the report and deleting the hand-in commit together, so a hand-in is neither
      // lost nor counted twice. One that is refused, say for a lost lease, is deleted too, as
      // reportIn succeeds in that case and puts the refusal in `reported`.
      if (!reportIn(db, report, &reported, error) ||
          !sqlRun(db, "DELETE FROM hand_ins WHERE id = ?1", error,
                  {sqlNumber(numberAt(rows[0], 0))})) {
        return false;
      }
      counted->push_back({report, reported});
      return true;
    });
    // `error` was filled by the step that failed; `counted` still holds the hand-ins dealt with
    // before it.
    if (!done) return false;
    if (!more) return true;
  }
}

}  // namespace

// Readies the schema, then fills `store` with functions over `db`. With `migrateIt` the schema is
// brought up to date; without it nothing is changed and the version must fit exactly. `store` is
// not touched when this fails.
bool makeSqlStore(const SqlDatabase& db, LadderStore* store, std::string* error, bool migrateIt) {
  if (migrateIt && !migrate(db, error)) return false;
  if (!migrateIt) {
    int version = 0;
    if (!sqlRead(db, error, [&] { return (version = versionOf(db, error)) >= 0; })) return false;
    // Stricter than migrate, which refuses only a newer schema: without the right to migrate, an
    // older one cannot be worked with either.
    if (version != latestSchemaVersion()) {
      *error = "the ladder's schema is version " + std::to_string(version) +
               ", and this sparring's " + std::to_string(latestSchemaVersion()) +
               ": the same sparring must run the ladder and its workers";
      return false;
    }
  }
  // Each function set from here on captures its own copy of `db`, not a reference to the
  // parameter, which is gone once this call returns.
  store->addEntry = [db](const LadderEntry& entry, LadderEntry* stored, bool* known,
                         std::string* error) { return addEntry(db, entry, stored, known, error); };
  store->entries = [db](std::vector<LadderEntry>* entries, std::string* error) {
    return listEntries(db, entries, error);
  };
  store->retire = [db](const std::string& label, int version, LadderEntry* retired,
                       std::string* error) { return retire(db, label, version, retired, error); };
  store->planBattle = [db](const LadderBattle& plan, LadderBattle* planned, std::string* error) {
    return planBattle(db, plan, planned, error);
  };
  store->takeBattle = [db](const std::string& player, long long time, long long leaseUntil,
                           LadderBattle* taken, bool* found, std::string* error) {
    return takeBattle(db, player, time, leaseUntil, taken, found, error);
  };
  store->reportBattle = [db](const BattleReport& report, Reported* reported, std::string* error) {
    return reportBattle(db, report, reported, error);
  };
  store->releaseBattles = [db](const std::string& player, std::string* error) {
    return releaseBattles(db, player, error);
  };
  store->countHandIns = [db](std::vector<std::pair<BattleReport, Reported>>* counted,
                             std::string* error) { return countHandIns(db, counted, error); };
  store->renewLeases = [db](const std::string& player, long long leaseUntil, std::string* error) {
    return renewLeases(db, player, leaseUntil, error);
  };
  store->battles = [db](std::vector<LadderBattle>* battles, std::string* error) {
    return battlesWhere(db, "SELECT id FROM battles ORDER BY id", battles, error);
  };
  // Undone covers battles planned or playing and also those done whose result is still held. UNION
  // merges the two lists without duplicates, and ORDER BY 1 sorts by position because the id has a
  // different column name in each half.
  store->undoneBattles = [db](std::vector<LadderBattle>* battles, std::string* error) {
    return battlesWhere(db,
                        "SELECT id FROM battles WHERE state <> 'done' UNION "
                        "SELECT battle FROM results WHERE counted = 0 ORDER BY 1",
                        battles, error);
  };
  store->results = [db](std::vector<std::string>* lines, std::string* error) {
    return listResults(db, lines, error);
  };
  store->battle = [db](long long id, EntryBattle* battle, bool* found, std::string* error) {
    // battleWithLine opens no transaction itself, so the read is opened here.
    return sqlRead(db, error, [&] { return battleWithLine(db, id, battle, found, error); });
  };
  store->battleCounts = [db](long long* held, long long* done, std::string* error) {
    return sqlRead(db, error, [&] {
      // The highest id stands for the number of battles, since planBattle numbers them from 1
      // without gaps. The number done is the running count kept by countDone. Neither needs a pass
      // over the results, and both are 0 in an empty ladder.
      return sqlNumberOf(db, "SELECT COALESCE(MAX(id), 0) FROM battles", held, error) &&
             sqlNumberOf(db,
                         "SELECT COALESCE(MAX(CAST(value AS BIGINT)), 0) FROM ladder_meta "
                         "WHERE name = 'battles_done'",
                         done, error);
    });
  };
  store->pairCounts = [db](std::vector<PairCount>* pairs, std::string* error) {
    return listPairCounts(db, pairs, error);
  };
  store->entryBattles = [db](long long entry, int most, std::vector<EntryBattle>* battles,
                             std::string* error) {
    return listEntryBattles(db, entry, most, battles, error);
  };
  store->entryProblems =
      [db](long long entry, std::vector<std::pair<std::string, long long>>* problems,
           std::string* error) { return listEntryProblems(db, entry, problems, error); };
  store->keepRatings = [db](const std::vector<RatingPoint>& points, std::string* error) {
    return keepRatings(db, points, error);
  };
  store->ratingsOf = [db](long long entry, std::vector<RatingPoint>* points, std::string* error) {
    return sqlRead(db, error, [&] {
      return readRatings(db,
                         "SELECT after_battle, entry, unbounded, elo, low, high FROM ratings "
                         "WHERE entry = ?1 ORDER BY after_battle",
                         entry, points, error);
    });
  };
  store->latestRatings = [db](std::vector<RatingPoint>* points, std::string* error) {
    return latestRatings(db, points, error);
  };
  // A setting never written reads as an empty string with success, so a caller cannot tell it from
  // one stored empty.
  store->readSetting = [db](const std::string& name, std::string* value, std::string* error) {
    return sqlRead(db, error, [&] {
      Rows rows;
      if (!db.run("SELECT value FROM ladder_meta WHERE name = ?1", {sqlText(name)}, &rows, error)) {
        return false;
      }
      *value = rows.empty() ? "" : textAt(rows[0], 0);
      return true;
    });
  };
  // Settings share their table with the store's own rows, so a caller must not use the names
  // schema_version, battles_done, rated_after.
  store->writeSetting = [db](const std::string& name, const std::string& value,
                             std::string* error) {
    return sqlTransaction(db, error, [&] {
      return sqlRun(db,
                    "INSERT INTO ladder_meta (name, value) VALUES (?1, ?2) "
                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                    error, {sqlText(name), sqlText(value)});
    });
  };
  store->addWorker = [db](const std::string& name, const std::string& tokenHash,
                          std::string* error) { return addWorker(db, name, tokenHash, error); };
  store->signIn = [db](const std::string& name, const std::string& token, std::string* error) {
    return signIn(db, name, token, error);
  };
  store->workers = [db](std::vector<LadderWorker>* workers, std::string* error) {
    return listWorkers(db, workers, error);
  };
  store->clearWorker = [db](const std::string& name, std::string* error) {
    return clearWorker(db, name, error);
  };
  // A pack is stored under its hash, so one that is there already is left alone and keeping it
  // again is a success.
  store->keepRobotPack = [db](const std::string& hash, const std::string& pack,
                              std::string* error) {
    return sqlTransaction(db, error, [&] {
      return sqlRun(db,
                    "INSERT INTO robot_packs (hash, pack) VALUES (?1, ?2) "
                    "ON CONFLICT (hash) DO NOTHING",
                    error, {sqlText(hash), sqlBytes(pack)});
    });
  };
  store->robotPack = [db](const std::string& hash, std::string* pack, bool* found,
                          std::string* error) {
    return sqlRead(db, error, [&] {
      Rows rows;
      if (!db.run("SELECT pack FROM robot_packs WHERE hash = ?1", {sqlText(hash)}, &rows, error)) {
        return false;
      }
      *found = !rows.empty();
      // `pack` is written only when there is one; otherwise it keeps what the caller had in it.
      if (*found) *pack = textAt(rows[0], 0);
      return true;
    });
  };
  // The name is given without the prefix: listening for "planned" hears what sayChanged sends as
  // "planned". A database that cannot listen reports success, but then no notice will come.
  store->listenFor = [db](const std::string& what, std::string* error) {
    return !db.listen || db.listen("ladder_" + what, error);
  };
  // -1 tells the caller that there is no descriptor to wait on, so it has to look for changes in
  // some other way.
  store->changeFd = [db] { return db.noticeFd ? db.noticeFd() : -1; };
  // False both when nothing has come and when the database has no notices at all.
  store->takeChanges = [db] { return db.takeNotices && db.takeNotices(); };
  // Returns true only if this process may play. A database without such locks lets everyone
  // through.
  store->holdPlay = [db](std::string* error) {
    if (!db.holdLock) return true;
    // The play's lock: a number of its own among the database's locks.
    bool held = false;
    // Two ways to fail: the call itself goes wrong and gives its own reason, or it works but the
    // lock is held elsewhere, which gets the message below.
    if (!db.holdLock(0x7370617272696e67LL, &held, error)) return false;
    if (!held) {
      *error = "another sparring plays this ladder now: a ladder is played by one play at a time";
    }
    return held;
  };
  // The reason for a failure is dropped, so a caller sees just -1 for a database that cannot be
  // read and 0 for one without a ladder.
  store->schemaVersion = [db] {
    std::string ignored;
    return versionOf(db, &ignored);
  };
  return true;
}

}  // namespace sparring
