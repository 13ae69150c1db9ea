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
