// `sparring ladder` as a user meets it: a ladder made, robots added a
// version each and kept as they were added, one retired with its history
// kept, and what cannot be done refused with why, nothing half done.
#include "sparring/ladder/ladder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/ladder/sqlite_store.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::readFile;
using testing::runSparring;

TEST(Ladder, RobotsJoinAVersionEachAndLeaveWithTheirHistory) {
  testing::ScriptFolder folder;
  std::string ladder = folder.path() + "/ladder";
  std::string bot = folder.script("bot", "echo one\n");
  auto run = [&](const std::vector<std::string>& words) {
    std::vector<std::string> all = {"ladder"};
    all.insert(all.end(), words.begin(), words.end());
    return runSparring(folder.path(), all);
  };
  auto said = [&] { return readFile(folder.path() + "/stdout"); };
  auto complaint = [&] { return readFile(folder.path() + "/stderr"); };

  ASSERT_EQ(run({"new", ladder}), 0) << complaint();
  EXPECT_NE(said().find("a ladder in " + ladder), std::string::npos) << said();
  EXPECT_EQ(run({"new", ladder}), 1);
  EXPECT_EQ(complaint(), "sparring: " + ladder + " holds a ladder already\n");

  ASSERT_EQ(run({"add", ladder, "@still", bot}), 0) << complaint();
  EXPECT_NE(said().find("added @still version 1 ("), std::string::npos) << said();
  EXPECT_NE(said().find("added bot version 1 ("), std::string::npos) << said();
  // Edited, it is a new version; the first stays as it was added.
  ASSERT_TRUE(writeWhole(bot, readWhole(bot) + "echo two\n"));
  ASSERT_EQ(run({"add", ladder, bot, "@still"}), 0) << complaint();
  EXPECT_NE(said().find("added bot version 2 ("), std::string::npos) << said();
  EXPECT_NE(said().find("@still version 1 ("), std::string::npos) << said();
  EXPECT_NE(said().find(") is in the ladder already"), std::string::npos) << said();

  // Nothing of a batch is added where one robot of it cannot be.
  std::string big = folder.path() + "/big";
  ASSERT_TRUE(writeWhole(big, std::string(2 << 20, 'x')));
  EXPECT_EQ(run({"add", ladder, "--max-mb", "1", "@patrol", big}), 1);
  EXPECT_NE(complaint().find("more than the 1 MiB a ladder keeps of a robot (--max-mb)"),
            std::string::npos)
      << complaint();
  EXPECT_NE(complaint().find("; nothing was added"), std::string::npos) << complaint();

  ASSERT_EQ(run({"retire", ladder, "bot", "1"}), 0) << complaint();
  EXPECT_EQ(said(), "retired bot version 1\n");
  EXPECT_EQ(run({"retire", ladder, "bot", "1"}), 1);
  EXPECT_EQ(complaint(), "sparring: the ladder has no bot version 1 in play\n");

  ASSERT_EQ(run({"entries", ladder}), 0) << complaint();
  std::string table = said();
  EXPECT_NE(table.find("@still                      1"), std::string::npos) << table;
  EXPECT_NE(table.find("bot                         1"), std::string::npos) << table;
  EXPECT_NE(table.find("retired"), std::string::npos) << table;
  EXPECT_EQ(table.find("@patrol"), std::string::npos) << "a half-added robot: " << table;
  std::string error;
  EXPECT_TRUE(sqliteIntact(ladderStoreFile(ladder), &error)) << error;

  EXPECT_EQ(run({"entries", folder.path() + "/none"}), 1);
  EXPECT_NE(complaint().find("sparring: no ladder in " + folder.path() + "/none"),
            std::string::npos)
      << complaint();
  EXPECT_EQ(run({"open", ladder}), 2);
  EXPECT_NE(complaint().find("ladder takes an action and a folder"), std::string::npos)
      << complaint();
}

}  // namespace
}  // namespace sparring
