// A ladder's store in a real SQLite file: made with its schema, opened
// again as it was left, entries added a version each and retired with
// their history kept, and a store of a newer schema refused.
#include "sparring/ladder/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/ladder/schema.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

LadderEntry entryOf(const std::string& label, const std::string& hash) {
  LadderEntry entry;
  entry.label = label;
  entry.hash = hash;
  entry.command = "{\"program\": \"" + label + "\"}";
  return entry;
}

TEST(LadderStore, EntriesAreAddedAVersionEachAndRetiredWithTheirHistory) {
  testing::ScriptFolder folder;
  std::string file = folder.path() + "/ladder.db";
  std::string error;
  LadderStore store;
  EXPECT_FALSE(openSqliteStore(file, false, &store, &error)) << "opened a store that is not there";
  EXPECT_NE(error.find("there is no ladder's store at"), std::string::npos) << error;
  ASSERT_TRUE(openSqliteStore(file, true, &store, &error)) << error;
  EXPECT_EQ(store.schemaVersion(), latestSchemaVersion());

  struct Step {
    std::string label, hash;
    int version;  ///< what it is stored as
    bool known;   ///< the store had it already
  };
  const Step steps[] = {
      {"mine", "aaa", 1, false},   {"mine", "aaa", 1, true},  // the same files again
      {"mine", "bbb", 2, false},                              // edited: its next version
      {"theirs", "aaa", 1, false},                            // the same files under another label
      {"mine", "aaa", 1, true},  // an old version's files are that version
  };
  long long lastId = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label + " " + step.hash);
    LadderEntry stored;
    bool known = false;
    ASSERT_TRUE(store.addEntry(entryOf(step.label, step.hash), &stored, &known, &error)) << error;
    EXPECT_EQ(stored.version, step.version);
    EXPECT_EQ(known, step.known);
    if (!known) {
      EXPECT_GT(stored.id, lastId);
      lastId = stored.id;
    }
  }

  LadderEntry retired;
  ASSERT_TRUE(store.retire("mine", 0, &retired, &error)) << error;
  EXPECT_EQ(retired.version, 2) << "its latest in play";
  ASSERT_TRUE(store.retire("mine", 0, &retired, &error)) << error;
  EXPECT_EQ(retired.version, 1);
  EXPECT_FALSE(store.retire("mine", 0, &retired, &error));
  EXPECT_EQ(error, "the ladder has no mine in play");
  EXPECT_FALSE(store.retire("theirs", 3, &retired, &error));
  EXPECT_EQ(error, "the ladder has no theirs version 3 in play");

  // Opened again, it is as it was left; retired entries are kept.
  store = LadderStore();
  ASSERT_TRUE(openSqliteStore(file, false, &store, &error)) << error;
  std::vector<LadderEntry> entries;
  ASSERT_TRUE(store.entries(&entries, &error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label + "/" + std::to_string(entries[0].version), "mine/1");
  EXPECT_TRUE(entries[0].retired);
  EXPECT_EQ(entries[1].hash, "bbb");
  EXPECT_TRUE(entries[1].retired);
  EXPECT_EQ(entries[2].label, "theirs");
  EXPECT_FALSE(entries[2].retired);
  EXPECT_EQ(entries[2].command, "{\"program\": \"theirs\"}");
  EXPECT_TRUE(sqliteIntact(file, &error)) << error;
}

/// A battle is counted once: planned, taken under a lease, its result
/// handed in by the player that holds it; handed in again, or by a player
/// whose lease ran out and went to another, it is not counted again. A
/// battle held when its player stopped is given back and played again.
TEST(LadderStore, EachBattleIsCountedOnce) {
  testing::ScriptFolder folder;
  std::string file = folder.path() + "/ladder.db";
  std::string error;
  LadderStore store;
  ASSERT_TRUE(openSqliteStore(file, true, &store, &error)) << error;
  LadderEntry a, b;
  bool known = false;
  ASSERT_TRUE(store.addEntry(entryOf("a", "1"), &a, &known, &error)) << error;
  ASSERT_TRUE(store.addEntry(entryOf("b", "2"), &b, &known, &error)) << error;
  LadderBattle first, second;
  auto plan = [](uint64_t seed, std::vector<long long> entrants) {
    LadderBattle battle;
    battle.seed = seed;
    battle.entrants = std::move(entrants);
    battle.ticks = 300;
    battle.games = 2;
    return battle;
  };
  ASSERT_TRUE(store.planBattle(plan(7, {a.id, b.id}), &first, &error)) << error;
  ASSERT_TRUE(store.planBattle(plan(8, {b.id, a.id}), &second, &error)) << error;
  EXPECT_EQ(first.ticks, 300);
  EXPECT_EQ(first.games, 2);
  EXPECT_EQ(second.entrants, (std::vector<long long>{b.id, a.id})) << "in the order they play";

  LadderBattle taken;
  bool found = false;
  ASSERT_TRUE(store.takeBattle("one", 100, 160, &taken, &found, &error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(taken.id, first.id);
  EXPECT_EQ(taken.seed, 7u);
  ASSERT_TRUE(store.takeBattle("two", 110, 170, &taken, &found, &error)) << error;
  EXPECT_EQ(taken.id, second.id) << "a battle held is no one else's";
  ASSERT_TRUE(store.takeBattle("three", 120, 180, &taken, &found, &error)) << error;
  EXPECT_FALSE(found) << "both are held";
  // One's lease runs out: its battle goes to another, and one's result is dropped.
  ASSERT_TRUE(store.takeBattle("three", 161, 221, &taken, &found, &error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(taken.id, first.id);
  Reported reported;
  // Each result adds a game a won and a problem of b's, where it counts.
  BattleTally tally;
  tally.pair = PairCount{a.id, b.id, 1, 1, 0, 0};
  tally.problems = {{b.id, "crash"}};
  ASSERT_TRUE(store.reportBattle(reportOf(first.id, "one", "{\"late\": 1}", tally), &reported, &error))
      << error;
  EXPECT_EQ(reported, Reported::LostLease);
  ASSERT_TRUE(store.reportBattle(reportOf(first.id, "three", "{\"won\": 1}", tally), &reported, &error))
      << error;
  EXPECT_EQ(reported, Reported::Counted);
  ASSERT_TRUE(store.reportBattle(reportOf(first.id, "three", "{\"won\": 2}", tally), &reported, &error))
      << error;
  EXPECT_EQ(reported, Reported::Already);
  // Two stops; its battle is given back, taken again and played.
  ASSERT_TRUE(store.releaseBattles("two", &error)) << error;
  store = LadderStore();
  ASSERT_TRUE(openSqliteStore(file, false, &store, &error)) << error;
  ASSERT_TRUE(store.takeBattle("two", 130, 190, &taken, &found, &error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(taken.id, second.id);
  tally.pair.draws = 1;
  ASSERT_TRUE(store.reportBattle(reportOf(second.id, "two", "{\"won\": 3}", tally), &reported, &error))
      << error;
  EXPECT_EQ(reported, Reported::Counted);

  // The counts hold the two that counted, and nothing of the others.
  std::vector<PairCount> pairs;
  ASSERT_TRUE(store.pairCounts(&pairs, &error)) << error;
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].battles, 2);
  EXPECT_EQ(pairs[0].firstWins, 2);
  EXPECT_EQ(pairs[0].draws, 1);
  std::vector<std::pair<std::string, long long>> problems;
  ASSERT_TRUE(store.entryProblems(b.id, &problems, &error)) << error;
  EXPECT_EQ(problems, (std::vector<std::pair<std::string, long long>>{{"crash", 2}}));
  long long held = 0, done = 0;
  ASSERT_TRUE(store.battleCounts(&held, &done, &error)) << error;
  EXPECT_EQ(held, 2);
  EXPECT_EQ(done, 2);
  std::vector<EntryBattle> latest;
  ASSERT_TRUE(store.entryBattles(a.id, 1, &latest, &error)) << error;
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].battle.id, second.id) << "the latest first";
  EXPECT_EQ(latest[0].line, "{\"won\": 3}");

  std::vector<std::string> lines;
  ASSERT_TRUE(store.results(&lines, &error)) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"won\": 1}", "{\"won\": 3}"}));
  // One planned for a player is that player's at once.
  LadderBattle mine = plan(9, {a.id, b.id});
  mine.takenBy = "four";
  mine.leaseUntil = 1000;
  ASSERT_TRUE(store.planBattle(mine, &mine, &error)) << error;
  EXPECT_EQ(mine.state, LadderBattle::State::Playing);
  ASSERT_TRUE(store.takeBattle("five", 200, 260, &taken, &found, &error)) << error;
  EXPECT_FALSE(found) << "it is four's";
  ASSERT_TRUE(store.reportBattle(reportOf(mine.id, "four", "{\"won\": 4}", tally), &reported, &error))
      << error;
  EXPECT_EQ(reported, Reported::Counted);
  std::vector<LadderBattle> battles;
  ASSERT_TRUE(store.battles(&battles, &error)) << error;
  ASSERT_EQ(battles.size(), 3u);
  for (const LadderBattle& battle : battles) {
    EXPECT_EQ(battle.state, LadderBattle::State::Done);
    EXPECT_EQ(battle.takenBy, "") << "a battle done is no one's";
  }
  EXPECT_FALSE(store.reportBattle(reportOf(99, "two", "{}", tally), &reported, &error));
  EXPECT_EQ(error, "the ladder has no battle 99");
  EXPECT_TRUE(sqliteIntact(file, &error)) << error;
}

/// A store of the first schema, as a sparring of then left it, is brought
/// up to the latest as it is opened, its entries kept.
TEST(LadderStore, AnOlderStoreIsBroughtUpToTheLatest) {
  testing::ScriptFolder folder;
  std::string file = folder.path() + "/ladder.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string first;
  const std::vector<Migration> migrations = ladderMigrations(Dialect::Sqlite);
  for (const std::string& statement : migrations[0].statements) first += statement + ";";
  first +=
      "INSERT INTO ladder_meta VALUES ('schema_version', '1');"
      "INSERT INTO entries (id, label, version, hash, command, added_at) "
      "VALUES (1, 'old', 1, 'abc', '{}', 5);";
  ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  LadderStore store;
  std::string error;
  ASSERT_TRUE(openSqliteStore(file, false, &store, &error)) << error;
  EXPECT_EQ(store.schemaVersion(), latestSchemaVersion());
  std::vector<LadderEntry> entries;
  ASSERT_TRUE(store.entries(&entries, &error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].label, "old");
  LadderBattle planned;
  LadderBattle plan;
  plan.entrants = {1, 1};
  EXPECT_TRUE(store.planBattle(plan, &planned, &error)) << "the newer tables: " << error;
}

/// A store whose schema is newer than this sparring knows is refused, and
/// a file that is no SQLite database is not taken for a ladder.
TEST(LadderStore, WhatItCannotReadIsRefusedWithWhy) {
  testing::ScriptFolder folder;
  std::string file = folder.path() + "/ladder.db";
  std::string error;
  {
    LadderStore store;
    ASSERT_TRUE(openSqliteStore(file, true, &store, &error)) << error;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string newer = std::to_string(latestSchemaVersion() + 1);
  ASSERT_EQ(
      sqlite3_exec(
          db,
          ("UPDATE ladder_meta SET value = '" + newer + "' WHERE name = 'schema_version'").c_str(),
          nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  LadderStore store;
  EXPECT_FALSE(openSqliteStore(file, false, &store, &error));
  EXPECT_NE(error.find("the ladder was made by a newer sparring (its schema is version " + newer),
            std::string::npos)
      << error;

  std::string garbage = folder.path() + "/garbage.db";
  ASSERT_TRUE(writeWhole(garbage, std::string(4096, 'x')));
  EXPECT_FALSE(openSqliteStore(garbage, false, &store, &error));
  EXPECT_NE(error.find("garbage.db"), std::string::npos) << error;
  EXPECT_FALSE(sqliteIntact(garbage, &error));
}

/// Ratings are kept a round at a time and read back by entry, in the order
/// of the battles, and the latest of all entries at once; an entry with no
/// finite rating keeps which way it is unbounded.
TEST(LadderStore, RatingsAreKeptAfterEachUpdate) {
  testing::ScriptFolder folder;
  std::string error;
  LadderStore store;
  ASSERT_TRUE(openSqliteStore(folder.path() + "/ladder.db", true, &store, &error)) << error;
  LadderEntry a, b;
  bool known = false;
  ASSERT_TRUE(store.addEntry(entryOf("a", "1"), &a, &known, &error)) << error;
  ASSERT_TRUE(store.addEntry(entryOf("b", "2"), &b, &known, &error)) << error;
  ASSERT_TRUE(store.keepRatings({{10, a.id, true, 0, true, 30, 0, 60}}, &error)) << error;
  ASSERT_TRUE(store.keepRatings(
      {{20, a.id, true, 0, true, 10, -5, 25}, {20, b.id, false, -1, false, 0, 0, 0}}, &error))
      << error;
  std::vector<RatingPoint> points;
  ASSERT_TRUE(store.ratingsOf(a.id, &points, &error)) << error;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].afterBattle, 10);
  EXPECT_EQ(points[1].elo, 10);
  EXPECT_EQ(points[1].low, -5);
  ASSERT_TRUE(store.ratingsOf(b.id, &points, &error)) << error;
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FALSE(points[0].rated);
  EXPECT_EQ(points[0].unbounded, -1);
  // The latest are those kept last, whatever their number.
  ASSERT_TRUE(store.latestRatings(&points, &error)) << error;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].afterBattle, 20);
  EXPECT_EQ(points[0].elo, 10);
}

/// A store whose results came before their counts were kept has them made
/// from its lines as it is brought up to date.
TEST(LadderStore, CountsAreMadeFromTheResultsOfAnOlderStore) {
  testing::ScriptFolder folder;
  std::string file = folder.path() + "/ladder.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string older;
  const std::vector<Migration> migrations = ladderMigrations(Dialect::Sqlite);
  for (int k = 0; k < 2; ++k) {
    for (const std::string& statement : migrations[k].statements) older += statement + ";";
  }
  // Two battles of entries 1 and 2, a game each: 2 wins one, 1 the other
  // (they played in turns), and 1, second in the second, crashed in it.
  auto line = [](int battle, int first, int second, int firstPoints, int secondPoints,
                 const char* secondKind) {
    return "{\"battle\": \"battle-" + std::to_string(battle) + "\", \"entrants\": [" +
           std::to_string(first) + ", " + std::to_string(second) +
           "], \"format\": 2, \"seed\": 1, \"games\": 1, \"ticks\": 5, \"robots\": ["
           "{\"number\": 1, \"program\": \"x\", \"points\": " +
           std::to_string(firstPoints) +
           ", \"problem\": null, \"problem_kind\": null},"
           "{\"number\": 2, \"program\": \"y\", \"points\": " +
           std::to_string(secondPoints) + ", \"problem\": " +
           (secondKind != nullptr ? "\"it crashed\"" : "null") +
           ", \"problem_kind\": " +
           (secondKind != nullptr ? "\"" + std::string(secondKind) + "\"" : "null") +
           "}], \"game_results\": [{\"game\": 1, \"ticks\": 5, \"winner\": null, "
           "\"points\": [" +
           std::to_string(firstPoints) + ", " + std::to_string(secondPoints) +
           "], \"outcome\": \"\"}]}";
  };
  older +=
      "INSERT INTO ladder_meta VALUES ('schema_version', '2');"
      "INSERT INTO entries (id, label, version, hash, command, added_at) VALUES "
      "(1, 'one', 1, 'a', '{}', 5), (2, 'two', 1, 'b', '{}', 5);"
      "INSERT INTO battles (id, seed, state, planned_at) VALUES (1, 1, 'done', 5), "
      "(2, 2, 'done', 5);"
      "INSERT INTO battle_entrants VALUES (1, 0, 1), (1, 1, 2), (2, 0, 2), (2, 1, 1);";
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_exec(db, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO results VALUES (?1, ?2)", -1, &insert, nullptr),
            SQLITE_OK);
  const std::string lines[] = {line(1, 1, 2, 0, 1, nullptr), line(2, 2, 1, 0, 1, "crash")};
  for (int battle = 1; battle <= 2; ++battle) {
    sqlite3_bind_int(insert, 1, battle);
    sqlite3_bind_text(insert, 2, lines[battle - 1].c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);

  LadderStore store;
  std::string error;
  ASSERT_TRUE(openSqliteStore(file, false, &store, &error)) << error;
  std::vector<PairCount> pairs;
  ASSERT_TRUE(store.pairCounts(&pairs, &error)) << error;
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].battles, 2);
  EXPECT_EQ(pairs[0].firstWins, 1) << "one won the second, where it played second";
  EXPECT_EQ(pairs[0].secondWins, 1);
  std::vector<std::pair<std::string, long long>> problems;
  ASSERT_TRUE(store.entryProblems(1, &problems, &error)) << error;
  EXPECT_EQ(problems, (std::vector<std::pair<std::string, long long>>{{"crash", 1}}));
  long long held = 0, done = 0;
  ASSERT_TRUE(store.battleCounts(&held, &done, &error)) << error;
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace sparring
