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

// Runs the program itself, one command after another on the same ladder, so each step depends on
// those before it. The files stdout and stderr hold the last run's output only, which is why they
// are read before the next run.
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
  // The store made by the first run is what makes the second refuse.
  EXPECT_EQ(run({"new", ladder}), 1);
  EXPECT_EQ(complaint(), "sparring: " + ladder + " holds a ladder already\n");

  ASSERT_EQ(run({"add", ladder, "@still", bot}), 0) << complaint();
  EXPECT_NE(said().find("added @still version 1 ("), std::string::npos) << said();
  EXPECT_NE(said().find("added bot version 1 ("), std::string::npos) << said();
  // Edited, it is a new version; the first stays as it was added.
  ASSERT_TRUE(writeWhole(bot, readWhole(bot) + "echo two\n"));
  // The order is turned round, so that a robot already known comes after one that is new; it must
  // keep version 1 and take no second one.
  ASSERT_EQ(run({"add", ladder, bot, "@still"}), 0) << complaint();
  EXPECT_NE(said().find("added bot version 2 ("), std::string::npos) << said();
  EXPECT_NE(said().find("@still version 1 ("), std::string::npos) << said();
  EXPECT_NE(said().find(") is in the ladder already"), std::string::npos) << said();

  // Nothing of a batch is added where one robot of it cannot be.
  std::string big = folder.path() + "/big";
  // 2 << 20 bytes are 2 MiB, twice what --max-mb 1 allows.
  ASSERT_TRUE(writeWhole(big, std::string(2 << 20, 'x')));
  // @patrol can be kept and stands first, so it would be in the ladder by now if robots were added
  // before the whole batch was looked at. The table below shows that it is not.
  EXPECT_EQ(run({"add", ladder, "--max-mb", "1", "@patrol", big}), 1);
  EXPECT_NE(complaint().find("more than the 1 MiB a ladder keeps of a robot (--max-mb)"),
            std::string::npos)
      << complaint();
  EXPECT_NE(complaint().find("; nothing was added"), std::string::npos) << complaint();

  // Retires one version only; the same words again find no such version in play, so they are
  // refused and not passed over in silence.
  ASSERT_EQ(run({"retire", ladder, "bot", "1"}), 0) << complaint();
  EXPECT_EQ(said(), "retired bot version 1\n");
  EXPECT_EQ(run({"retire", ladder, "bot", "1"}), 1);
  EXPECT_EQ(complaint(), "sparring: the ladder has no bot version 1 in play\n");

  ASSERT_EQ(run({"entries", ladder}), 0) << complaint();
  std::string table = said();
  // The spaces are those of the table's columns: the label is padded to 20, then come one space
  // and the version set right in 8, so 22 spaces follow "@still" and 25 follow "bot".
  EXPECT_NE(table.find("@still                      1"), std::string::npos) << table;
  EXPECT_NE(table.find("bot                         1"), std::string::npos) << table;
  EXPECT_NE(table.find("retired"), std::string::npos) << table;
  EXPECT_EQ(table.find("@patrol"), std::string::npos) << "a half-added robot: " << table;
  std::string error;
  // Asked after refused commands as well as ones that worked, so that a refusal which harmed the
  // store would show here.
  EXPECT_TRUE(sqliteIntact(ladderStoreFile(ladder), &error)) << error;

  EXPECT_EQ(run({"entries", folder.path() + "/none"}), 1);
  EXPECT_NE(complaint().find("sparring: no ladder in " + folder.path() + "/none"),
            std::string::npos)
      << complaint();
  // An unknown action ends with status 2, as wrong usage; the commands above that were understood
  // but could not be done end with 1.
  EXPECT_EQ(run({"open", ladder}), 2);
  EXPECT_NE(complaint().find("ladder takes an action and a folder"), std::string::npos)
      << complaint();
}

/// A ladder in a database, and its workers, refuse words that are not for
/// them before they reach any database.
TEST(Ladder, ADatabaseLaddersWordsAreRefusedWithWhy) {
  testing::ScriptFolder folder;
  // Port 1 of this machine, where no database is expected to listen. Words refused only after a
  // connection was tried would bring the complaint of the last case instead of their own.
  const std::string url = "postgresql://me@127.0.0.1:1/ladder";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string says;
  };
  // Each case gives the words after "ladder", the exit status and a part of the complaint. Most
  // are usage errors with status 2; an unplain name, a missing token and a database out of reach
  // end with 1. The last case has nothing wrong in its words, and so shows that good ones do get
  // as far as the connection.
  const Case cases[] = {
      {{"worker", "--name", "w"}, 2, "ladder worker is for a ladder in a database: give --db URL"},
      {{"worker-add", "here", "w"}, 2, "ladder worker-add is for a ladder in a database"},
      {{"play", "--db", url, "--jobs", "2"}, 2, "ladder play --db plays no battle itself"},
      {{"table", "--db", "mysql://me@db/ladder"}, 2, "a PostgreSQL database, postgresql://"},
      {{"table", "--db", url, "folder"}, 2, "takes no folder: the database is the ladder"},
      {{"worker", "--db", url}, 2, "ladder worker takes its name: --name NAME"},
      {{"worker-add", "--db", url}, 2, "ladder worker-add takes one name"},
      {{"worker", "--db", url, "--name", "w", "--lease", "1"}, 2, "--lease 1: a whole number from 3"},
      {{"table", "--db", url, "--name", "w"}, 2, "--name is ladder worker's"},
      {{"worker-grant", "--db", url, "w; DROP TABLE entries"}, 1, "is no plain name"},
      {{"worker", "--db", url, "--name", "w"}, 1, "ladder worker takes its token: --token-file F"},
      {{"table", "--db", url}, 1, "cannot reach the ladder's database"},
  };
  for (const Case& each : cases) {
    std::vector<std::string> all = {"ladder"};
    all.insert(all.end(), each.words.begin(), each.words.end());
    // Names the failing case by its action and next word. all[1] is read without a check, so a
    // case needs at least one word.
    SCOPED_TRACE(all[1] + " " + (all.size() > 2 ? all[2] : ""));
    EXPECT_EQ(runSparring(folder.path(), all), each.status);
    std::string said = readFile(folder.path() + "/stderr");
    EXPECT_NE(said.find(each.says), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace sparring
