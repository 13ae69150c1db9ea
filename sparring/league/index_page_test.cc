// A league's index page, written from result lines made in memory.
#include "sparring/league/index_page.h"

#include <gtest/gtest.h>

#include <string>

#include "sparring/records/battle_result.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

/// In a battle of league robots 2 and 3, the one at fault is named by its
/// number in the league, as the table names it, not by its place in the
/// battle.
TEST(IndexPage, NamesARobotByItsNumberInTheLeague) {
  testing::ScriptFolder folder;
  BattleResult result;
  result.seed = 1;
  result.robots.resize(2);
  result.robots[0].number = 1;
  result.robots[0].name = "SECOND";
  result.robots[1].number = 2;
  result.robots[1].name = "THIRD";
  result.robots[1].problem = "it ended early, in tick 5 of game 1: it exited with status 1";
  result.robots[1].problemKind = ProblemKind::Crash;
  ASSERT_TRUE(writeIndex(folder.path(), {makeResultLine("seed-0000000001-02-03", {2, 3}, result)}));
  std::string page = testing::readFile(folder.path() + "/index.html");
  EXPECT_NE(page.find("<td>3: it ended early, in tick 5 of game 1"), std::string::npos) << page;
  EXPECT_EQ(page.find("<td>2: it ended early"), std::string::npos) << page;
}

}  // namespace
}  // namespace sparring
