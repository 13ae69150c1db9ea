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
  ASSERT_TRUE(store.planBattle(7, {a.id, b.id}, &first, &error)) << error;
  ASSERT_TRUE(store.planBattle(8, {b.id, a.id}, &second, &error)) << error;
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
  ASSERT_TRUE(store.reportBattle(first.id, "one", "{\"late\": 1}", &reported, &error)) << error;
  EXPECT_EQ(reported, Reported::LostLease);
  ASSERT_TRUE(store.reportBattle(first.id, "three", "{\"won\": 1}", &reported, &error)) << error;
  EXPECT_EQ(reported, Reported::Counted);
  ASSERT_TRUE(store.reportBattle(first.id, "three", "{\"won\": 2}", &reported, &error)) << error;
  EXPECT_EQ(reported, Reported::Already);
  // Two stops; its battle is given back, taken again and played.
  ASSERT_TRUE(store.releaseBattles("two", &error)) << error;
  store = LadderStore();
  ASSERT_TRUE(openSqliteStore(file, false, &store, &error)) << error;
  ASSERT_TRUE(store.takeBattle("two", 130, 190, &taken, &found, &error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(taken.id, second.id);
  ASSERT_TRUE(store.reportBattle(second.id, "two", "{\"won\": 3}", &reported, &error)) << error;
  EXPECT_EQ(reported, Reported::Counted);

  std::vector<std::string> lines;
  ASSERT_TRUE(store.results(&lines, &error)) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"won\": 1}", "{\"won\": 3}"}));
  std::vector<LadderBattle> battles;
  ASSERT_TRUE(store.battles(&battles, &error)) << error;
  ASSERT_EQ(battles.size(), 2u);
  for (const LadderBattle& battle : battles) EXPECT_EQ(battle.state, LadderBattle::State::Done);
  EXPECT_FALSE(store.reportBattle(99, "two", "{}", &reported, &error));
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
  for (const std::string& statement : ladderMigrations()[0].statements) first += statement + ";";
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
  EXPECT_TRUE(store.planBattle(1, {1, 1}, &planned, &error)) << "the newer tables: " << error;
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

}  // namespace
}  // namespace sparring
