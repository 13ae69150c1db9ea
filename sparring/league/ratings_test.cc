// Ratings checked against numbers worked out on paper, and against the
// likelihood's own equations.
#include "sparring/league/ratings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace sparring {
namespace {

/// A battle of two robots whose games `a` won, lost or drew (1, 0, 0.5
/// standing for the points 1-0, 0-1 and 0-0).
BattleGames duel(int a, int b, std::vector<double> results) {
  BattleGames battle{{a, b}, {}};
  for (double result : results) {
    battle.points.push_back(result == 1   ? std::vector<int>{1, 0}
                            : result == 0 ? std::vector<int>{0, 1}
                                          : std::vector<int>{0, 0});
  }
  return battle;
}

TEST(Ratings, WorkedOutOnPaper) {
  const double kThree = 400 * std::log10(3.0);  // A beat B 3 to 1
  const struct {
    const char* name;
    std::vector<BattleGames> battles;
    std::vector<double> elo;  ///< NAN: none, unbounded
    bool openBelow = false;   ///< the finite ones' intervals have no low end
  } cases[] = {
      // A and B, B and C, never A and C: each pair's odds stand alone.
      // A - B = 400 log10 3, B = C, and the mean is 0.
      {"a chain",
       {duel(1, 2, {1, 1, 0, 1}), duel(2, 3, {1, 0}), duel(3, 2, {0.5, 0.5})},
       {kThree * 2 / 3, -kThree / 3, -kThree / 3}},
      // Each beat the next 2 to 1, round: nobody is better.
      {"a circle",
       {duel(1, 2, {1, 1, 0}), duel(2, 3, {1, 1, 0}), duel(3, 1, {1, 1, 0})},
       {0, 0, 0}},
      // A won all it played: no finite rating; B and C drew each other.
      // Among the battles drawn again, some leave B and C only their
      // losses to A: there they lost all they played.
      {"one won everything",
       {duel(1, 2, {1, 1}), duel(1, 3, {1}), duel(2, 3, {1, 0, 0.5, 0.5})},
       {NAN, 0, 0},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rating> ratings = rateRobots(c.battles, 3);
    ASSERT_EQ(ratings.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ratings[i].number, i + 1);
      if (std::isnan(c.elo[i])) {
        EXPECT_FALSE(ratings[i].elo.has_value()) << i + 1;
        EXPECT_EQ(ratings[i].unbounded, 1) << "above the rest";
        EXPECT_FALSE(ratings[i].high.has_value()) << "above all it played: unbounded";
        continue;
      }
      ASSERT_TRUE(ratings[i].elo.has_value()) << i + 1;
      EXPECT_NEAR(*ratings[i].elo, c.elo[i], 1e-6) << i + 1;
      ASSERT_TRUE(ratings[i].high) << i + 1;
      EXPECT_GE(*ratings[i].high, *ratings[i].elo - 1e-9);
      if (c.openBelow) {
        EXPECT_FALSE(ratings[i].low.has_value()) << i + 1;
        continue;
      }
      ASSERT_TRUE(ratings[i].low) << i + 1;
      EXPECT_LE(*ratings[i].low, *ratings[i].elo + 1e-9);
    }
  }
  std::vector<Rating> chain = rateRobots(cases[0].battles, 3);
  EXPECT_EQ(chain[0].comparisons, 4);
  EXPECT_EQ(chain[1].comparisons, 8) << "a drawn game counts once";
}

/// Robots that won every comparison they played, or lost every one, are
/// unbounded, each the way it went, however few robots there are.
TEST(Ratings, WinnersAndLosersOfEverythingAreUnbounded) {
  const struct {
    const char* name;
    std::vector<BattleGames> battles;
    std::vector<int> unbounded;  ///< 0: a finite rating
  } cases[] = {
      {"two robots, one won every game", {duel(1, 2, {1, 1, 1})}, {1, -1}},
      {"the second won every game", {duel(1, 2, {0, 0})}, {-1, 1}},
      {"a gauntlet its first robot won", {duel(1, 2, {1, 1}), duel(1, 3, {1})}, {1, -1, -1}},
      {"one lost everything, the others drew",
       {duel(1, 2, {1, 0}), duel(1, 3, {1}), duel(2, 3, {1})},
       {0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int robots = static_cast<int>(c.unbounded.size());
    std::vector<Rating> ratings = rateRobots(c.battles, robots);
    for (int i = 0; i < robots; ++i) {
      EXPECT_EQ(ratings[i].unbounded, c.unbounded[i]) << i + 1;
      EXPECT_EQ(ratings[i].elo.has_value(), c.unbounded[i] == 0) << i + 1;
    }
  }
}

/// Where no paper answer is at hand, the ratings solve the likelihood's
/// equations: each robot's expected wins, from the ratings, are the wins
/// it had.
TEST(Ratings, SolveTheLikelihoodEquations) {
  std::vector<std::vector<double>> wins = {{0, 7, 2, 5}, {3, 0, 6, 1}, {4, 2, 0, 3}, {1, 4, 5, 0}};
  std::vector<double> elo = eloByLikelihood(wins);
  double sum = 0;
  for (size_t i = 0; i < wins.size(); ++i) {
    double had = 0, expected = 0;
    for (size_t j = 0; j < wins.size(); ++j) {
      if (j == i) continue;
      had += wins[i][j];
      expected += (wins[i][j] + wins[j][i]) / (1 + std::pow(10, (elo[j] - elo[i]) / 400));
    }
    EXPECT_NEAR(expected, had, 1e-6) << i + 1;
    sum += elo[i];
  }
  EXPECT_NEAR(sum, 0, 1e-9);
}

/// Two robots: the difference of their ratings is the Elo of the first's
/// score rate, as the sequential test works it out; the same battles give
/// the same intervals every time.
TEST(Ratings, TwoRobotsAgreeWithTheScoreRate) {
  std::vector<BattleGames> battles;
  for (int k = 0; k < 30; ++k) battles.push_back(duel(1, 2, {k % 3 == 0 ? 0.0 : 1.0, 0.5}));
  std::vector<Rating> ratings = rateRobots(battles, 2);
  double score = (20 + 30 * 0.5) / 60.0;
  ASSERT_TRUE(ratings[0].elo && ratings[1].elo);
  EXPECT_NEAR(*ratings[0].elo - *ratings[1].elo, -400 * std::log10(1 / score - 1), 1e-9);
  std::vector<Rating> again = rateRobots(battles, 2);
  EXPECT_EQ(*again[0].low, *ratings[0].low);
  EXPECT_EQ(*again[0].high, *ratings[0].high);
  EXPECT_LT(*ratings[0].low, *ratings[0].elo);
  EXPECT_GT(*ratings[0].high, *ratings[0].elo);
}

TEST(Ratings, AnchorsAreHeldAndTheRestRatedAgainstThem) {
  const double kThree = 400 * std::log10(3.0);  // the Elo of a 3:1 score
  const struct {
    const char* name;
    std::vector<BattleGames> battles;
    std::map<int, double> anchors;
    std::vector<double> elo;  ///< NaN: unbounded
  } cases[] = {
      {"even against an anchor at +100", {duel(1, 2, {1, 0, 1, 0})}, {{2, 100}}, {100, 100}},
      {"3:1 against it", {duel(1, 2, {1, 1, 1, 0})}, {{2, 100}}, {100 + kThree, 100}},
      // The anchors keep their values whatever their games between them say.
      {"between two anchors",
       {duel(1, 2, {1, 0}), duel(1, 3, {1, 1, 1, 0}), duel(2, 3, {0, 0, 0, 0})},
       {{2, -200}, {3, 300}},
       {NAN, -200, 300}},
      // An anchor that lost all it played is held, never set aside.
      {"an anchor beaten every time", {duel(1, 2, {1, 1, 1})}, {{2, 0}}, {INFINITY, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rating> ratings = rateRobots(c.battles, static_cast<int>(c.elo.size()), c.anchors);
    for (size_t i = 0; i < c.elo.size(); ++i) {
      SCOPED_TRACE(i + 1);
      bool held = c.anchors.count(static_cast<int>(i) + 1) > 0;
      EXPECT_EQ(ratings[i].held, held);
      if (std::isinf(c.elo[i])) {
        EXPECT_FALSE(ratings[i].elo.has_value());
        EXPECT_EQ(ratings[i].unbounded, 1);
      } else if (!std::isnan(c.elo[i])) {
        ASSERT_TRUE(ratings[i].elo.has_value());
        EXPECT_NEAR(*ratings[i].elo, c.elo[i], 1e-6);
      }
      if (held) {
        EXPECT_EQ(*ratings[i].low, c.elo[i]) << "held in every battle drawn again";
        EXPECT_EQ(*ratings[i].high, c.elo[i]);
      }
    }
  }
  // Between two anchors 1 stands where 2:1 above -200 and 3:1 below +300
  // meet: between them, and nearer to where its many games put it.
  std::vector<Rating> between = rateRobots(cases[2].battles, 3, cases[2].anchors);
  ASSERT_TRUE(between[0].elo.has_value());
  EXPECT_GT(*between[0].elo, -200);
  EXPECT_LT(*between[0].elo, 300 + kThree);
}

}  // namespace
}  // namespace sparring
