// A ladder's store in a SQLite file.
#include "sparring/ladder/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <memory>

#include "sparring/ladder/line_coding.h"
#include "sparring/ladder/schema.h"
#include "sparring/ladder/tally.h"

namespace sparring {

namespace {

/// An open store: SQLite's connection, and the statements made ready on
/// it, each kept for the next call that runs the same SQL (making one
/// ready costs more than running it).
struct Connection {
  sqlite3* handle = nullptr;
  std::map<std::string, sqlite3_stmt*> ready;
  ~Connection() {
    for (auto& [sql, statement] : ready) sqlite3_finalize(statement);
    sqlite3_close(handle);
  }
};
using Database = std::shared_ptr<Connection>;

/// A statement in use: reset for its next use as it goes, or finalized
/// where it was made for this use alone.
class Statement {
 public:
  Statement(sqlite3_stmt* statement, bool kept) : statement_(statement), kept_(kept) {}
  Statement(Statement&& other) noexcept : statement_(other.statement_), kept_(other.kept_) {
    other.statement_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    if (statement_ == nullptr) return;
    if (kept_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    } else {
      sqlite3_finalize(statement_);
    }
  }
  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* statement_;
  bool kept_;
};

/// What SQLite says went wrong, after `what` was being done.
std::string failure(Connection* db, const std::string& what) {
  return what + ": " + sqlite3_errmsg(db->handle);
}

/// `sql` made ready to run, with `texts` and `numbers` bound in turn to its
/// parameters (?1, ?2 ...: the texts first); null, saying why, if it cannot be.
Statement prepare(Connection* db, const char* sql, std::string* error,
                  const std::vector<std::string>& texts = {},
                  const std::vector<long long>& numbers = {}) {
  sqlite3_stmt* made = nullptr;
  bool kept = false;
  auto found = db->ready.find(sql);
  if (found != db->ready.end() && !sqlite3_stmt_busy(found->second)) {
    made = found->second;
    kept = true;
  } else if (sqlite3_prepare_v3(db->handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) !=
             SQLITE_OK) {
    *error = failure(db, "cannot read the ladder's store");
    return Statement(nullptr, false);
  } else if (found == db->ready.end()) {
    db->ready[sql] = made;
    kept = true;
  }
  Statement statement(made, kept);
  int at = 1;
  for (const std::string& text : texts) {
    sqlite3_bind_text(made, at++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  for (long long number : numbers) sqlite3_bind_int64(made, at++, number);
  return statement;
}

/// Runs `sql`, which returns no rows; false, saying why, if it fails.
bool run(Connection* db, const std::string& sql, std::string* error) {
  char* said = nullptr;
  if (sqlite3_exec(db->handle, sql.c_str(), nullptr, nullptr, &said) == SQLITE_OK) return true;
  *error = std::string("the ladder's store: ") + (said != nullptr ? said : "failed");
  sqlite3_free(said);
  return false;
}

/// Runs `body` in a transaction that takes the write lock at once, and
/// commits it where `body` says so, else rolls it back.
bool inTransaction(Connection* db, std::string* error, const std::function<bool()>& body) {
  if (!run(db, "BEGIN IMMEDIATE", error)) return false;
  if (body() && run(db, "COMMIT", error)) return true;
  std::string ignored;
  run(db, "ROLLBACK", &ignored);
  return false;
}

std::string textAt(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string bytesAt(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_blob(statement, column);
  int size = sqlite3_column_bytes(statement, column);
  return bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : "";
}

LadderEntry entryAt(sqlite3_stmt* statement) {
  LadderEntry entry;
  entry.id = sqlite3_column_int64(statement, 0);
  entry.label = textAt(statement, 1);
  entry.version = static_cast<int>(sqlite3_column_int64(statement, 2));
  entry.hash = textAt(statement, 3);
  entry.command = textAt(statement, 4);
  entry.addedAt = sqlite3_column_int64(statement, 5);
  entry.retired = sqlite3_column_type(statement, 6) != SQLITE_NULL;
  return entry;
}

constexpr const char* kEntryColumns =
    "SELECT id, label, version, hash, command, added_at, retired_at FROM entries ";

/// The schema's version the store has: 0 for a file with no ladder in it
/// yet, -1 (saying why) for one that cannot be read.
int versionOf(Connection* db, std::string* error) {
  Statement table = prepare(
      db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ladder_meta'", error);
  if (!table) return -1;
  if (sqlite3_step(table.get()) != SQLITE_ROW) return 0;
  Statement version =
      prepare(db, "SELECT value FROM ladder_meta WHERE name = 'schema_version'", error);
  if (!version) return -1;
  if (sqlite3_step(version.get()) != SQLITE_ROW) return 0;
  return atoi(textAt(version.get(), 0).c_str());
}

bool recount(Connection* db, std::string* error);

/// Runs the migrations the store has not had yet, each in a transaction.
bool migrate(Connection* db, std::string* error) {
  int version = versionOf(db, error);
  if (version < 0) return false;
  if (version > latestSchemaVersion()) {
    *error = "the ladder was made by a newer sparring (its schema is version " +
             std::to_string(version) + "; this sparring knows up to " +
             std::to_string(latestSchemaVersion()) + ")";
    return false;
  }
  for (const Migration& migration : ladderMigrations(Dialect::Sqlite)) {
    if (migration.version <= version) continue;
    bool ran = inTransaction(db, error, [&] {
      for (const std::string& statement : migration.statements) {
        if (!run(db, statement, error)) return false;
      }
      return run(db,
                 "INSERT INTO ladder_meta (name, value) VALUES ('schema_version', '" +
                     std::to_string(migration.version) +
                     "') ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                 error);
    });
    if (!ran) return false;
  }
  // The counts came with version 3: made from the results of before.
  return version == 0 || version >= 3 || recount(db, error);
}

/// The value of the first column of the one row `sql` gives.
bool oneNumber(Connection* db, const char* sql, long long* number, std::string* error,
               const std::vector<std::string>& texts = {},
               const std::vector<long long>& numbers = {}) {
  Statement statement = prepare(db, sql, error, texts, numbers);
  if (!statement) return false;
  if (sqlite3_step(statement.get()) != SQLITE_ROW) {
    *error = failure(db, "cannot read the ladder's store");
    return false;
  }
  *number = sqlite3_column_int64(statement.get(), 0);
  return true;
}

/// Runs `sql`, which changes rows; false, saying why, if it fails.
bool change(Connection* db, const char* sql, std::string* error,
            const std::vector<std::string>& texts = {},
            const std::vector<long long>& numbers = {}) {
  Statement statement = prepare(db, sql, error, texts, numbers);
  if (!statement) return false;
  if (sqlite3_step(statement.get()) != SQLITE_DONE) {
    *error = failure(db, "cannot write to the ladder's store");
    return false;
  }
  return true;
}

bool addEntry(Connection* db, const LadderEntry& entry, LadderEntry* stored, bool* known,
              std::string* error) {
  return inTransaction(db, error, [&] {
    Statement same =
        prepare(db, (std::string(kEntryColumns) + "WHERE label = ?1 AND hash = ?2").c_str(), error,
                {entry.label, entry.hash});
    if (!same) return false;
    if (sqlite3_step(same.get()) == SQLITE_ROW) {
      *stored = entryAt(same.get());
      *known = true;
      return true;
    }
    long long version = 0;
    *stored = entry;
    if (!oneNumber(db, "SELECT COALESCE(MAX(version), 0) + 1 FROM entries WHERE label = ?1",
                   &version, error, {entry.label}) ||
        !oneNumber(db, "SELECT COALESCE(MAX(id), 0) + 1 FROM entries", &stored->id, error)) {
      return false;
    }
    stored->version = static_cast<int>(version);
    stored->addedAt = static_cast<long long>(time(nullptr));
    stored->retired = false;
    *known = false;
    return change(db,
                  "INSERT INTO entries (label, hash, command, id, version, added_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  error, {stored->label, stored->hash, stored->command},
                  {stored->id, stored->version, stored->addedAt});
  });
}

bool listEntries(Connection* db, std::vector<LadderEntry>* entries, std::string* error) {
  entries->clear();
  Statement all =
      prepare(db, (std::string(kEntryColumns) + "ORDER BY label, version").c_str(), error);
  if (!all) return false;
  int step;
  while ((step = sqlite3_step(all.get())) == SQLITE_ROW) entries->push_back(entryAt(all.get()));
  if (step != SQLITE_DONE) *error = failure(db, "cannot read the entries");
  return step == SQLITE_DONE;
}

bool retire(Connection* db, const std::string& label, int version, LadderEntry* retired,
            std::string* error) {
  return inTransaction(db, error, [&] {
    std::string which = version > 0 ? "WHERE label = ?1 AND retired_at IS NULL AND version = ?2"
                                    : "WHERE label = ?1 AND retired_at IS NULL AND ?2 = 0 "
                                      "ORDER BY version DESC LIMIT 1";
    Statement found =
        prepare(db, (std::string(kEntryColumns) + which).c_str(), error, {label}, {version});
    if (!found) return false;
    if (sqlite3_step(found.get()) != SQLITE_ROW) {
      *error = "the ladder has no " + label +
               (version > 0 ? " version " + std::to_string(version) : std::string()) + " in play";
      return false;
    }
    *retired = entryAt(found.get());
    retired->retired = true;
    return change(db, "UPDATE entries SET retired_at = ?1 WHERE id = ?2", error, {},
                  {static_cast<long long>(time(nullptr)), retired->id});
  });
}

LadderBattle::State stateNamed(const std::string& name) {
  return name == "done"      ? LadderBattle::State::Done
         : name == "playing" ? LadderBattle::State::Playing
                             : LadderBattle::State::Planned;
}

/// The battle of `id`, its entrants with it.
bool battleOf(Connection* db, long long id, LadderBattle* battle, std::string* error) {
  Statement row =
      prepare(db,
              "SELECT id, seed, state, taken_by, lease_until, ticks, games FROM battles "
              "WHERE id = ?1",
              error, {}, {id});
  if (!row || sqlite3_step(row.get()) != SQLITE_ROW) {
    if (row) *error = "the ladder has no battle " + std::to_string(id);
    return false;
  }
  battle->id = sqlite3_column_int64(row.get(), 0);
  battle->seed = static_cast<uint64_t>(sqlite3_column_int64(row.get(), 1));
  battle->state = stateNamed(textAt(row.get(), 2));
  battle->takenBy = textAt(row.get(), 3);
  battle->leaseUntil = sqlite3_column_int64(row.get(), 4);
  battle->ticks = static_cast<int>(sqlite3_column_int64(row.get(), 5));
  battle->games = static_cast<int>(sqlite3_column_int64(row.get(), 6));
  battle->entrants.clear();
  Statement entrants = prepare(
      db, "SELECT entry FROM battle_entrants WHERE battle = ?1 ORDER BY place", error, {}, {id});
  if (!entrants) return false;
  while (sqlite3_step(entrants.get()) == SQLITE_ROW) {
    battle->entrants.push_back(sqlite3_column_int64(entrants.get(), 0));
  }
  return true;
}

bool planBattle(Connection* db, const LadderBattle& plan, LadderBattle* planned,
                std::string* error) {
  return inTransaction(db, error, [&] {
    long long id = 0;
    if (!oneNumber(db, "SELECT COALESCE(MAX(id), 0) + 1 FROM battles", &id, error) ||
        !change(db,
                "INSERT INTO battles (taken_by, id, seed, state, planned_at, ticks, games, "
                "lease_until) VALUES (?1, ?2, ?3, CASE WHEN ?1 = '' THEN 'planned' ELSE "
                "'playing' END, ?4, ?5, ?6, ?7)",
                error, {plan.takenBy},
                {id, static_cast<long long>(plan.seed), static_cast<long long>(time(nullptr)),
                 plan.ticks, plan.games, plan.takenBy.empty() ? 0 : plan.leaseUntil})) {
      return false;
    }
    const std::vector<long long>& entrants = plan.entrants;
    for (size_t place = 0; place < entrants.size(); ++place) {
      if (!change(db, "INSERT INTO battle_entrants (battle, place, entry) VALUES (?1, ?2, ?3)",
                  error, {}, {id, static_cast<long long>(place), entrants[place]})) {
        return false;
      }
    }
    return battleOf(db, id, planned, error);
  });
}

bool takeBattle(Connection* db, const std::string& player, long long now, long long leaseUntil,
                LadderBattle* taken, bool* found, std::string* error) {
  *found = false;
  return inTransaction(db, error, [&] {
    Statement next = prepare(db,
                             "SELECT id FROM battles WHERE state = 'planned' OR "
                             "(state = 'playing' AND lease_until < ?1) ORDER BY id LIMIT 1",
                             error, {}, {now});
    if (!next) return false;
    if (sqlite3_step(next.get()) != SQLITE_ROW) return true;
    long long id = sqlite3_column_int64(next.get(), 0);
    if (!change(db,
                "UPDATE battles SET state = 'playing', taken_by = ?1, lease_until = ?2 "
                "WHERE id = ?3",
                error, {player}, {leaseUntil, id})) {
      return false;
    }
    *found = true;
    return battleOf(db, id, taken, error);
  });
}

/// The words of battle `id`'s entrants that its line is packed against.
bool wordsOf(Connection* db, long long id, std::string* words, std::string* error) {
  Statement rows = prepare(db,
                           "SELECT e.id, e.label, e.version, e.hash, e.command, e.added_at, "
                           "e.retired_at FROM battle_entrants b JOIN entries e ON e.id = b.entry "
                           "WHERE b.battle = ?1 ORDER BY b.place",
                           error, {}, {id});
  if (!rows) return false;
  std::vector<LadderEntry> entrants;
  while (sqlite3_step(rows.get()) == SQLITE_ROW) entrants.push_back(entryAt(rows.get()));
  std::vector<const LadderEntry*> each;
  for (const LadderEntry& entry : entrants) each.push_back(&entry);
  *words = entrantWords(each);
  return true;
}

/// The result line of battle `id` kept in `statement`'s `column`.
bool lineAt(Connection* db, sqlite3_stmt* statement, int column, long long id, std::string* line,
            std::string* error) {
  std::string words;
  if (!wordsOf(db, id, &words, error)) return false;
  if (unpackLine(bytesAt(statement, column), words, line)) return true;
  *error = "the ladder's store holds a result of battle " + std::to_string(id) +
           " that cannot be read";
  return false;
}

/// Adds `more` to the count of battles done, kept so that it is read at once.
bool countDone(Connection* db, long long more, std::string* error) {
  return change(db,
                "INSERT INTO ladder_meta (name, value) VALUES ('battles_done', ?1) "
                "ON CONFLICT (name) DO UPDATE SET value = "
                "CAST(CAST(ladder_meta.value AS BIGINT) + CAST(excluded.value AS BIGINT) AS TEXT)",
                error, {std::to_string(more)});
}

/// Adds what a battle's result tells to the counts kept beside it.
bool addToCounts(Connection* db, const BattleTally& tally, std::string* error) {
  const PairCount& pair = tally.pair;
  if (pair.battles > 0 &&
      !change(db,
              "INSERT INTO pair_counts (first, second, battles, first_wins, draws, second_wins) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (first, second) DO UPDATE SET "
              "battles = pair_counts.battles + excluded.battles, "
              "first_wins = pair_counts.first_wins + excluded.first_wins, "
              "draws = pair_counts.draws + excluded.draws, "
              "second_wins = pair_counts.second_wins + excluded.second_wins",
              error, {},
              {pair.first, pair.second, pair.battles, pair.firstWins, pair.draws,
               pair.secondWins})) {
    return false;
  }
  for (const auto& [entry, kind] : tally.problems) {
    if (!change(db,
                "INSERT INTO entry_problems (kind, entry, times) VALUES (?1, ?2, 1) "
                "ON CONFLICT (entry, kind) DO UPDATE SET times = entry_problems.times + 1",
                error, {kind}, {entry})) {
      return false;
    }
  }
  return true;
}

bool reportBattle(Connection* db, long long id, const std::string& player, const std::string& line,
                  const BattleTally& tally, Reported* reported, std::string* error) {
  return inTransaction(db, error, [&] {
    LadderBattle battle;
    if (!battleOf(db, id, &battle, error)) return false;
    if (battle.state == LadderBattle::State::Done) {
      *reported = Reported::Already;
      return true;
    }
    if (battle.state != LadderBattle::State::Playing || battle.takenBy != player) {
      *reported = Reported::LostLease;
      return true;
    }
    *reported = Reported::Counted;
    std::string words;
    if (!wordsOf(db, id, &words, error)) return false;
    std::string packed = packLine(line, words);
    Statement insert = prepare(db, "INSERT INTO results (battle, line) VALUES (?1, ?2)", error,
                               {}, {id});
    if (!insert) return false;
    sqlite3_bind_blob(insert.get(), 2, packed.data(), static_cast<int>(packed.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      *error = failure(db, "cannot write to the ladder's store");
      return false;
    }
    // Done, it is held by no one: its lease is let go.
    return change(db,
                  "UPDATE battles SET state = 'done', done_at = ?1, taken_by = '', "
                  "lease_until = 0 WHERE id = ?2",
                  error, {}, {static_cast<long long>(time(nullptr)), id}) &&
           addToCounts(db, tally, error) && countDone(db, 1, error);
  });
}

/// The counts made again from every result line: for a store whose
/// results came before the counts were kept.
bool recount(Connection* db, std::string* error) {
  return inTransaction(db, error, [&] {
    if (!change(db, "DELETE FROM pair_counts", error) ||
        !change(db, "DELETE FROM entry_problems", error) ||
        !change(db, "DELETE FROM ladder_meta WHERE name = 'battles_done'", error)) {
      return false;
    }
    long long done = 0;
    if (!oneNumber(db, "SELECT COUNT(*) FROM results", &done, error) ||
        !countDone(db, done, error)) {
      return false;
    }
    Statement all = prepare(db, "SELECT battle, line FROM results ORDER BY battle", error);
    if (!all) return false;
    while (sqlite3_step(all.get()) == SQLITE_ROW) {
      ResultLine line;
      std::string text;
      if (!lineAt(db, all.get(), 1, sqlite3_column_int64(all.get(), 0), &text, error)) {
        return false;
      }
      if (readResultLine(text, &line) && !addToCounts(db, tallyOf(line), error)) return false;
    }
    return true;
  });
}

bool releaseBattles(Connection* db, const std::string& player, std::string* error) {
  return inTransaction(db, error, [&] {
    return change(db,
                  "UPDATE battles SET state = 'planned', taken_by = '', lease_until = 0 "
                  "WHERE state = 'playing' AND taken_by = ?1",
                  error, {player});
  });
}

bool listBattles(Connection* db, std::vector<LadderBattle>* battles, std::string* error) {
  battles->clear();
  Statement ids = prepare(db, "SELECT id FROM battles ORDER BY id", error);
  if (!ids) return false;
  while (sqlite3_step(ids.get()) == SQLITE_ROW) {
    LadderBattle battle;
    if (!battleOf(db, sqlite3_column_int64(ids.get(), 0), &battle, error)) return false;
    battles->push_back(std::move(battle));
  }
  return true;
}

bool listResults(Connection* db, std::vector<std::string>* lines, std::string* error) {
  lines->clear();
  Statement all = prepare(db, "SELECT battle, line FROM results ORDER BY battle", error);
  if (!all) return false;
  while (sqlite3_step(all.get()) == SQLITE_ROW) {
    std::string line;
    if (!lineAt(db, all.get(), 1, sqlite3_column_int64(all.get(), 0), &line, error)) return false;
    lines->push_back(std::move(line));
  }
  return true;
}

bool battleWithLine(Connection* db, long long id, EntryBattle* battle, bool* found,
                    std::string* error) {
  *found = false;
  long long there = 0;
  if (!oneNumber(db, "SELECT COUNT(*) FROM battles WHERE id = ?1", &there, error, {}, {id})) {
    return false;
  }
  if (there == 0) return true;
  if (!battleOf(db, id, &battle->battle, error)) return false;
  Statement line = prepare(db, "SELECT line FROM results WHERE battle = ?1", error, {}, {id});
  if (!line) return false;
  battle->line.clear();
  if (sqlite3_step(line.get()) == SQLITE_ROW && !lineAt(db, line.get(), 0, id, &battle->line, error)) {
    return false;
  }
  *found = true;
  return true;
}

bool listPairCounts(Connection* db, std::vector<PairCount>* pairs, std::string* error) {
  pairs->clear();
  Statement all = prepare(db,
                          "SELECT first, second, battles, first_wins, draws, second_wins "
                          "FROM pair_counts ORDER BY first, second",
                          error);
  if (!all) return false;
  int step;
  while ((step = sqlite3_step(all.get())) == SQLITE_ROW) {
    PairCount pair;
    long long* fields[] = {&pair.first,     &pair.second, &pair.battles,
                           &pair.firstWins, &pair.draws,  &pair.secondWins};
    for (int k = 0; k < 6; ++k) *fields[k] = sqlite3_column_int64(all.get(), k);
    pairs->push_back(pair);
  }
  if (step != SQLITE_DONE) *error = failure(db, "cannot read the ladder's counts");
  return step == SQLITE_DONE;
}

bool listEntryBattles(Connection* db, long long entry, int most, std::vector<EntryBattle>* battles,
                      std::string* error) {
  battles->clear();
  Statement ids = prepare(db,
                          "SELECT battle FROM battle_entrants WHERE entry = ?1 "
                          "ORDER BY battle DESC LIMIT ?2",
                          error, {}, {entry, static_cast<long long>(most)});
  if (!ids) return false;
  while (sqlite3_step(ids.get()) == SQLITE_ROW) {
    EntryBattle battle;
    bool found = false;
    if (!battleWithLine(db, sqlite3_column_int64(ids.get(), 0), &battle, &found, error)) {
      return false;
    }
    if (found) battles->push_back(std::move(battle));
  }
  return true;
}

bool listEntryProblems(Connection* db, long long entry,
                       std::vector<std::pair<std::string, long long>>* problems,
                       std::string* error) {
  problems->clear();
  Statement all = prepare(
      db, "SELECT kind, times FROM entry_problems WHERE entry = ?1 ORDER BY kind", error, {},
      {entry});
  if (!all) return false;
  while (sqlite3_step(all.get()) == SQLITE_ROW) {
    problems->push_back({textAt(all.get(), 0), sqlite3_column_int64(all.get(), 1)});
  }
  return true;
}

bool keepRatings(Connection* db, const std::vector<RatingPoint>& points, std::string* error) {
  return inTransaction(db, error, [&] {
    for (const RatingPoint& point : points) {
      Statement row = prepare(db,
                              "INSERT INTO ratings (after_battle, entry, unbounded, elo, low, high) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (entry, after_battle) "
                              "DO UPDATE SET elo = excluded.elo, low = excluded.low, "
                              "high = excluded.high, unbounded = excluded.unbounded",
                              error, {}, {point.afterBattle, point.entry, point.unbounded});
      if (!row) return false;
      double values[] = {point.elo, point.low, point.high};
      for (int k = 0; k < 3; ++k) {
        if (point.rated && (k == 0 || point.bounded)) {
          sqlite3_bind_double(row.get(), 4 + k, values[k]);
        } else {
          sqlite3_bind_null(row.get(), 4 + k);
        }
      }
      if (sqlite3_step(row.get()) != SQLITE_DONE) {
        *error = failure(db, "cannot write to the ladder's store");
        return false;
      }
    }
    if (points.empty()) return true;
    return change(db,
                  "INSERT INTO ladder_meta (name, value) VALUES ('rated_after', ?1) "
                  "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                  error, {std::to_string(points.front().afterBattle)});
  });
}

/// The ratings `sql` gives, its ?1 bound to `number`.
bool readRatings(Connection* db, const char* sql, long long number, std::vector<RatingPoint>* points,
                 std::string* error) {
  points->clear();
  Statement all = prepare(db, sql, error, {}, {number});
  if (!all) return false;
  while (sqlite3_step(all.get()) == SQLITE_ROW) {
    RatingPoint point;
    point.afterBattle = sqlite3_column_int64(all.get(), 0);
    point.entry = sqlite3_column_int64(all.get(), 1);
    point.unbounded = static_cast<int>(sqlite3_column_int64(all.get(), 2));
    point.rated = sqlite3_column_type(all.get(), 3) != SQLITE_NULL;
    point.bounded = sqlite3_column_type(all.get(), 4) != SQLITE_NULL;
    point.elo = sqlite3_column_double(all.get(), 3);
    point.low = sqlite3_column_double(all.get(), 4);
    point.high = sqlite3_column_double(all.get(), 5);
    points->push_back(point);
  }
  return true;
}

bool latestRatings(Connection* db, std::vector<RatingPoint>* points, std::string* error) {
  points->clear();
  long long after = -1;
  if (!oneNumber(db,
                 "SELECT COALESCE(MAX(CAST(value AS BIGINT)), -1) FROM ladder_meta "
                 "WHERE name = 'rated_after'",
                 &after, error)) {
    return false;
  }
  if (after < 0) return true;
  // A look-up of each entry's, entries first (CROSS JOIN keeps that order in
  // SQLite): the ratings are kept by entry.
  return readRatings(db,
                     "SELECT r.after_battle, r.entry, r.unbounded, r.elo, r.low, r.high "
                     "FROM entries e CROSS JOIN ratings r ON r.entry = e.id AND r.after_battle = ?1 "
                     "ORDER BY r.entry",
                     after, points, error);
}

}  // namespace

bool openSqliteStore(const std::string& file, bool create, LadderStore* store, std::string* error) {
  struct stat there;
  if (!create && stat(file.c_str(), &there) != 0) {
    *error = "there is no ladder's store at " + file;
    return false;
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  Database db = std::make_shared<Connection>();
  int code = sqlite3_open_v2(file.c_str(), &db->handle, flags, nullptr);
  if (code != SQLITE_OK) {
    *error = "cannot open the ladder's store " + file + ": " +
             (db->handle != nullptr ? sqlite3_errmsg(db->handle) : sqlite3_errstr(code));
    return false;
  }
  // Another process's transaction is waited for a while. In WAL mode with
  // synchronous NORMAL, a commit outlives the process that made it (a
  // SIGKILL loses nothing), and the store is whole after a crash of the
  // machine too, which can take only the last commits with it: battles
  // whose results it takes are still held, and played again, the same
  // battle to the byte. So no commit waits for the disk.
  sqlite3_busy_timeout(db->handle, 10000);
  if (!run(db.get(), "PRAGMA journal_mode = WAL", error) ||
      !run(db.get(), "PRAGMA synchronous = NORMAL", error) ||
      !run(db.get(), "PRAGMA foreign_keys = ON", error) || !migrate(db.get(), error)) {
    *error = file + ": " + *error;
    return false;
  }
  store->addEntry = [db](const LadderEntry& entry, LadderEntry* stored, bool* known,
                         std::string* error) {
    return addEntry(db.get(), entry, stored, known, error);
  };
  store->entries = [db](std::vector<LadderEntry>* entries, std::string* error) {
    return listEntries(db.get(), entries, error);
  };
  store->retire = [db](const std::string& label, int version, LadderEntry* retired,
                       std::string* error) {
    return retire(db.get(), label, version, retired, error);
  };
  store->planBattle = [db](const LadderBattle& plan, LadderBattle* planned, std::string* error) {
    return planBattle(db.get(), plan, planned, error);
  };
  store->takeBattle = [db](const std::string& player, long long now, long long leaseUntil,
                           LadderBattle* taken, bool* found, std::string* error) {
    return takeBattle(db.get(), player, now, leaseUntil, taken, found, error);
  };
  store->reportBattle = [db](long long id, const std::string& player, const std::string& line,
                             const BattleTally& tally, Reported* reported, std::string* error) {
    return reportBattle(db.get(), id, player, line, tally, reported, error);
  };
  store->releaseBattles = [db](const std::string& player, std::string* error) {
    return releaseBattles(db.get(), player, error);
  };
  store->battles = [db](std::vector<LadderBattle>* battles, std::string* error) {
    return listBattles(db.get(), battles, error);
  };
  store->results = [db](std::vector<std::string>* lines, std::string* error) {
    return listResults(db.get(), lines, error);
  };
  store->battle = [db](long long id, EntryBattle* battle, bool* found, std::string* error) {
    return battleWithLine(db.get(), id, battle, found, error);
  };
  store->battleCounts = [db](long long* held, long long* done, std::string* error) {
    return oneNumber(db.get(), "SELECT COALESCE(MAX(id), 0) FROM battles", held, error) &&
           oneNumber(db.get(),
                     "SELECT COALESCE(MAX(CAST(value AS BIGINT)), 0) FROM ladder_meta "
                     "WHERE name = 'battles_done'",
                     done, error);
  };
  store->pairCounts = [db](std::vector<PairCount>* pairs, std::string* error) {
    return listPairCounts(db.get(), pairs, error);
  };
  store->entryBattles = [db](long long entry, int most, std::vector<EntryBattle>* battles,
                             std::string* error) {
    return listEntryBattles(db.get(), entry, most, battles, error);
  };
  store->entryProblems = [db](long long entry,
                              std::vector<std::pair<std::string, long long>>* problems,
                              std::string* error) {
    return listEntryProblems(db.get(), entry, problems, error);
  };
  store->keepRatings = [db](const std::vector<RatingPoint>& points, std::string* error) {
    return keepRatings(db.get(), points, error);
  };
  store->ratingsOf = [db](long long entry, std::vector<RatingPoint>* points, std::string* error) {
    return readRatings(db.get(),
                       "SELECT after_battle, entry, unbounded, elo, low, high FROM ratings "
                       "WHERE entry = ?1 ORDER BY after_battle",
                       entry, points, error);
  };
  store->latestRatings = [db](std::vector<RatingPoint>* points, std::string* error) {
    return latestRatings(db.get(), points, error);
  };
  store->readSetting = [db](const std::string& name, std::string* value, std::string* error) {
    Statement row =
        prepare(db.get(), "SELECT value FROM ladder_meta WHERE name = ?1", error, {name});
    if (!row) return false;
    *value = sqlite3_step(row.get()) == SQLITE_ROW ? textAt(row.get(), 0) : "";
    return true;
  };
  store->writeSetting = [db](const std::string& name, const std::string& value,
                             std::string* error) {
    return inTransaction(db.get(), error, [&] {
      return change(db.get(),
                    "INSERT INTO ladder_meta (name, value) VALUES (?1, ?2) "
                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                    error, {name, value});
    });
  };
  store->schemaVersion = [db] {
    std::string ignored;
    return versionOf(db.get(), &ignored);
  };
  return true;
}

bool sqliteIntact(const std::string& file, std::string* error) {
  // Opened to write, so that the log a crash left behind is taken in first;
  // another's transaction is waited for.
  Database db = std::make_shared<Connection>();
  int code = sqlite3_open_v2(file.c_str(), &db->handle, SQLITE_OPEN_READWRITE, nullptr);
  if (code != SQLITE_OK) {
    *error = "cannot open " + file;
    return false;
  }
  sqlite3_busy_timeout(db->handle, 10000);
  Statement check = prepare(db.get(), "PRAGMA integrity_check", error);
  if (!check || sqlite3_step(check.get()) != SQLITE_ROW) return false;
  std::string said = textAt(check.get(), 0);
  if (said == "ok") return true;
  *error = said;
  return false;
}

}  // namespace sparring
