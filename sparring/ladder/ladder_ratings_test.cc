// Ratings from pair counts: the Bradley-Terry ratings with intervals from
// the likelihood's curvature, checked against what can be worked by hand
// for two entries, held to the partners' scale, and left unbounded where
// the games say nothing finite.
#include "sparring/ladder/ladder_ratings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sparring {
namespace {

PairCounts pairOf(long long firstWins, long long draws, long long secondWins) {
  PairCounts pairs;
  pairs[{1, 2}] = PairCount{1, 2, firstWins + draws + secondWins, firstWins, draws, secondWins};
  return pairs;
}

TEST(LadderRatings, TwoEntriesAsWorkedByHand) {
  // p = 3/4 over n games: the difference is 400 log10 3, and its variance
  // 1 / (k^2 n p (1 - p)), k = ln 10 / 400; each entry holds half of it
  // about a mean of 0, so each one's variance is a quarter.
  const double k = std::log(10.0) / 400;
  struct Case {
    long long wins, draws, losses;
    double p;
  };
  const Case cases[] = {{30, 0, 10, 0.75}, {300, 0, 100, 0.75}, {20, 20, 0, 0.75}, {5, 0, 5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wins) + "-" + std::to_string(c.draws) + "-" +
                 std::to_string(c.losses));
    std::vector<LadderRating> ratings = rateLadder({1, 2}, pairOf(c.wins, c.draws, c.losses));
    ASSERT_EQ(ratings.size(), 2u);
    double n = static_cast<double>(c.wins + c.draws + c.losses);
    double difference = 400 * std::log10(c.p / (1 - c.p));
    EXPECT_NEAR(ratings[0].elo - ratings[1].elo, difference, 0.01);
    EXPECT_NEAR(ratings[0].elo + ratings[1].elo, 0, 1e-6) << "a mean of 0";
    double half = 1.96 * std::sqrt(1 / (k * k * n * c.p * (1 - c.p)) / 4);
    for (const LadderRating& rating : ratings) {
      ASSERT_TRUE(rating.bounded);
      EXPECT_NEAR(rating.high - rating.elo, half, 0.01);
      EXPECT_NEAR(rating.elo - rating.low, half, 0.01);
      EXPECT_EQ(rating.games, static_cast<long long>(n));
    }
  }
}

TEST(LadderRatings, HeldAtThePartnersScale) {
  // Entry 1 is held at +100 and won 3 of 4 against 2: 2 sits 400 log10 3
  // below it, with all of the pair's variance its own.
  std::map<long long, double> anchors = {{1, 100}};
  std::vector<LadderRating> ratings = rateLadder({1, 2}, pairOf(30, 0, 10), anchors);
  EXPECT_TRUE(ratings[0].held);
  EXPECT_DOUBLE_EQ(ratings[0].elo, 100);
  EXPECT_NEAR(ratings[1].elo, 100 - 400 * std::log10(3.0), 0.01);
  const double k = std::log(10.0) / 400;
  double half = 1.96 * std::sqrt(1 / (k * k * 40 * 0.75 * 0.25));
  EXPECT_NEAR(ratings[1].high - ratings[1].elo, half, 0.01);
  // A held entry is held even before it plays.
  std::vector<LadderRating> fresh = rateLadder({1, 2}, {}, anchors);
  EXPECT_TRUE(fresh[0].rated);
  EXPECT_FALSE(fresh[1].rated);
}

TEST(LadderRatings, WhatTheGamesCannotRateIsUnbounded) {
  // 1 won every game: above the rest, with no finite rating; 2 and 3 split
  // theirs and are rated against each other alone.
  PairCounts pairs;
  pairs[{1, 2}] = PairCount{1, 2, 5, 5, 0, 0};
  pairs[{2, 3}] = PairCount{2, 3, 10, 5, 0, 5};
  std::vector<LadderRating> ratings = rateLadder({1, 2, 3, 4}, pairs);
  EXPECT_FALSE(ratings[0].rated);
  EXPECT_EQ(ratings[0].unbounded, 1);
  EXPECT_TRUE(ratings[1].rated && ratings[2].rated);
  EXPECT_NEAR(ratings[1].elo, ratings[2].elo, 0.01);
  EXPECT_TRUE(ratings[1].bounded);
  EXPECT_FALSE(ratings[3].rated) << "it played nothing";
  EXPECT_EQ(ratings[3].unbounded, 0);
}

}  // namespace
}  // namespace sparring
