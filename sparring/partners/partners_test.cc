// The sparring partners as an author uses them: by name from any command,
// each passing the check, and rated in the order of their strength.
#include <gtest/gtest.h>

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

/// A league of every pair of them, as the README's table was made: @still,
/// @patrol and @hunter in the order of their strength, with intervals that
/// do not overlap.
TEST(Partners, RatedInTheOrderOfTheirStrength) {
  ScriptFolder folder;
  std::string out = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--pairs", "--seeds", "1-100", "--keep", "none",
                                        "--out", out, "@still", "@patrol", "@hunter", "@vormak"}),
            0)
      << readFile(folder.path() + "/stderr");
  Json ratings;
  ASSERT_TRUE(parseJson(readFile(out + "/ratings.json"), &ratings));
  ASSERT_EQ(ratings.items.size(), 4u);
  for (int weaker = 0; weaker < 2; ++weaker) {
    const Json &a = ratings.items[weaker], &b = ratings.items[weaker + 1];
    SCOPED_TRACE(a["name"].text + " below " + b["name"].text);
    ASSERT_EQ(a["high"].kind, Json::Kind::Number);
    ASSERT_EQ(b["low"].kind, Json::Kind::Number);
    EXPECT_LT(a["elo"].number, b["elo"].number);
    EXPECT_LT(a["high"].number, b["low"].number) << "their intervals do not overlap";
  }
}

}  // namespace
}  // namespace sparring
