// The sparring partners as an author uses them: by name from any command,
// each passing the check, and rated in the order of their strength.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sparring/common/json.h"
#include "sparring/partners/partner_names.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;

TEST(Partners, EachPassesTheCheckByItsName) {
  ScriptFolder folder;
  for (const std::string& name : partnerNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(runSparring(folder.path(), {"check", "--ticks=100", "@" + name}), 0)
        << readFile(folder.path() + "/stdout");
  }
  EXPECT_EQ(runSparring(folder.path(), {"check", "@nobody"}), 2);
  EXPECT_NE(readFile(folder.path() + "/stderr")
                .find("sparring: @nobody is no sparring partner sparring has beside it; there are "
                      "@still, @patrol, @hunter, @vormak\n"),
            std::string::npos)
      << readFile(folder.path() + "/stderr");
}

/// A league of every pair of them, as the README's table was made, with or
/// without vormak: @still, @patrol and @hunter in the order of their
/// strength, with intervals that do not overlap.
void ratedInOrder(bool withVormak) {
  ScriptFolder folder;
  std::string out = folder.path() + "/league";
  std::vector<std::string> args = {"league", "--pairs", "--seeds", "1-100", "--keep", "none",
                                   "--out", out, "@still", "@patrol", "@hunter"};
  if (withVormak) args.push_back("@vormak");
  ASSERT_EQ(runSparring(folder.path(), args), 0) << readFile(folder.path() + "/stderr");
  // The reference league, of partners alone, has its own scale.
  EXPECT_NE(readFile(out + "/league.txt").find("on this league's own scale"), std::string::npos);
  Json ratings;
  ASSERT_TRUE(parseJson(readFile(out + "/ratings.json"), &ratings));
  ASSERT_EQ(ratings.items.size(), withVormak ? 4u : 3u);
  for (int weaker = 0; weaker < 2; ++weaker) {
    const Json &a = ratings.items[weaker], &b = ratings.items[weaker + 1];
    SCOPED_TRACE(a["name"].text + " below " + b["name"].text);
    ASSERT_EQ(a["high"].kind, Json::Kind::Number);
    ASSERT_EQ(b["low"].kind, Json::Kind::Number);
    EXPECT_LT(a["elo"].number, b["elo"].number);
    EXPECT_LT(a["high"].number, b["low"].number) << "their intervals do not overlap";
  }
}

TEST(Partners, RatedInTheOrderOfTheirStrength) {
  for (bool withVormak : {false, true}) {
    SCOPED_TRACE(withVormak ? "with vormak" : "the partners alone");
    ratedInOrder(withVormak);
  }
}

TEST(Partners, EachBeatsTheNextWeakerHeadToHead) {
  // At least 65% of the points over 100 seeds, a draw half a point each.
  ScriptFolder folder;
  for (const auto& [stronger, weaker] : {std::pair<const char*, const char*>{"@patrol", "@still"},
                                         {"@hunter", "@patrol"}}) {
    SCOPED_TRACE(std::string(stronger) + " against " + weaker);
    std::string out = folder.path() + "/" + std::string(stronger + 1) + "-" + (weaker + 1);
    ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-100", "--keep", "none", "--out",
                                          out, stronger, weaker}),
              0)
        << readFile(folder.path() + "/stderr");
    std::string table = readFile(out + "/league.txt");
    size_t at = table.find("  1 vs 2  ");
    ASSERT_NE(at, std::string::npos) << table;
    int won = 0, drawn = 0, lost = 0;
    ASSERT_EQ(sscanf(table.c_str() + at, "  1 vs 2  %d won, %d drawn, %d lost", &won, &drawn, &lost),
              3);
    EXPECT_GE(won + 0.5 * drawn, 0.65 * (won + drawn + lost)) << table.substr(at, 60);
  }
}

TEST(Partners, ARobotIsRatedOnTheirScaleInAGauntletAndInPairs) {
  // The graded partners are held at their reference ratings wherever a
  // robot of the user's meets them, so the same robot gets the same rating,
  // within its interval, however the league is drawn.
  ScriptFolder folder;
  std::string robot = std::string(SPARRING_SOURCE_DIR) + "/../examples/first_robot.py";
  std::vector<double> elo, low, high;
  for (const char* way : {"--gauntlet", "--pairs"}) {
    SCOPED_TRACE(way);
    std::string out = folder.path() + "/" + std::string(way + 2);
    ASSERT_EQ(runSparring(folder.path(), {"league", way, "--seeds", "1-30", "--keep", "none",
                                          "--out", out, robot, "@still", "@patrol", "@hunter"}),
              0)
        << readFile(folder.path() + "/stderr");
    EXPECT_NE(readFile(out + "/league.txt").find("on the partners' scale"), std::string::npos);
    Json ratings;
    ASSERT_TRUE(parseJson(readFile(out + "/ratings.json"), &ratings));
    for (const Json& rating : ratings.items) {
      bool mine = rating["number"].number == 1;
      EXPECT_EQ(rating["held"].kind == Json::Kind::Bool && rating["held"].flag, !mine)
          << rating["name"].text;
      if (!mine) continue;
      ASSERT_EQ(rating["elo"].kind, Json::Kind::Number);
      elo.push_back(rating["elo"].number);
      low.push_back(rating["low"].number);
      high.push_back(rating["high"].number);
    }
  }
  ASSERT_EQ(elo.size(), 2u);
  EXPECT_GE(elo[0], low[1]);
  EXPECT_LE(elo[0], high[1]);
  EXPECT_GE(elo[1], low[0]);
  EXPECT_LE(elo[1], high[0]);
}

}  // namespace
}  // namespace sparring
