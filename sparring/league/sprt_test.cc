// The sequential probability ratio test: its ratio worked out by hand, where
// it stops, its bounds.
#include "sparring/league/sprt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sparring {
namespace {

// The expected ratios are constants worked out apart from the code, so a change to the variance or
// to the added spread shows up as a wrong number. The even case is slightly negative because a
// mean of 0.5 is exactly s0.
TEST(Sprt, LogLikelihoodRatioWorkedOutByHand) {
  SprtBounds bounds;  // 0 and 20 Elo, alpha and beta 0.05
  bounds.elo1 = 20;
  const struct {
    std::vector<double> pairs;
    double llr;
    const char* how;
  } cases[] = {
      // m 0.75, v 0.0625, spread (4 * 0.0625 + 0.25) / 5 = 0.1, s0 0.5,
      // s1 0.5287506: 4 * (0.0625 - 0.2212494^2) / 0.2.
      {{1, 0.5, 1, 0.5}, 0.27097374, "wins and draws"},
      // All alike: v 0, spread 0.25 / 4; 3 * (0.25 - 0.4712494^2) / 0.125.
      {{1, 1, 1}, 0.67017526, "three wins, no spread"},
      {{0.5, 0.5, 0.5, 0.5, 0.5}, -0.04959570, "even, no spread"},
      {{0, 0.5, 0.25, 1, 0.75, 0.5}, -0.01983828, "mixed"},
      {{}, 0, "no pairs yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    double llr = logLikelihoodRatio(c.pairs, bounds);
    EXPECT_TRUE(std::isfinite(llr));
    EXPECT_NEAR(llr, c.llr, 1e-7);
  }
  EXPECT_NEAR(lowerBound(bounds), std::log(0.05 / 0.95), 1e-12);
  EXPECT_NEAR(upperBound(bounds), std::log(0.95 / 0.05), 1e-12);
  // 20 Elo is 1 / (1 + 10^-0.05).
  EXPECT_NEAR(expectedScore(20), 0.52875056, 1e-8);
}

// Feeds nothing but wins. The loop counts only the calls that returned false, so the deciding pair
// is one more than `pairs`. At n = 6 the ratio is about 2.346, still inside the bounds; at n = 7
// it is 3.127.
TEST(Sprt, ItStopsAtThePairThatCrossesABound) {
  SprtState state;
  state.bounds.elo1 = 20;
  int pairs = 0;
  while (!addPair(&state, 1)) ++pairs;
  // LLR of n wins alike: 0.0558 n (n + 1), past 2.944 first at n = 7.
  EXPECT_EQ(pairs + 1, 7);
  EXPECT_EQ(state.verdict, Verdict::H1);
  // A loss would pull the ratio back down if it were taken; the size checked next shows that it
  // was not stored.
  EXPECT_FALSE(addPair(&state, 0)) << "no pair is taken once it is decided";
  EXPECT_EQ(state.pairs.size(), 7u);
  // rfind from position 0 can match only at the start, which makes this a test of the text's first
  // line.
  EXPECT_EQ(
      sprtText(state).rfind("SPRT: LLR 3.127 [-2.944, 2.944] after 7 pairs: H1 accepted\n", 0), 0u)
      << sprtText(state);
  // The search string spans two neighbouring keys, so it also fixes their order and the spacing of
  // the JSON.
  EXPECT_NE(sprtJson(state).find("\"verdict\": \"H1\", \"elo\": null"), std::string::npos)
      << "A won every game: no finite Elo";
  EXPECT_NE(sprtText(state).find("Elo of 1 over 2: unbounded: one of them won every game;"),
            std::string::npos)
      << sprtText(state);
}

// Covers both sides of the check on the mean: no pairs, all wins and all losses give no estimate,
// while any mean strictly between 0 and 1 does.
TEST(Sprt, AnEloIsEstimatedOnlyWhereNeitherWonEveryPair) {
  const struct {
    std::vector<double> pairs;
    bool bounded;
  } cases[] = {
      {{}, false}, {{1, 1, 1}, false}, {{0, 0}, false}, {{1, 0}, true}, {{0.5, 1, 1}, true},
      {{0.5, 0.5, 0.5, 0.5}, true},  // all tied: an interval all the same
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pairs));
    EloEstimate elo = estimateElo(c.pairs);
    EXPECT_EQ(elo.bounded, c.bounded);
    if (elo.bounded) {
      EXPECT_TRUE(std::isfinite(elo.elo));
      // Strict comparisons, which the tied row passes only because estimateElo puts a spread in
      // place of its zero variance. An infinite end would pass as well.
      EXPECT_LT(elo.low, elo.elo) << "never an interval of no width";
      EXPECT_GT(elo.high, elo.elo);
    }
  }
}

// In the refused rows the four numbers are fillers: the loop moves on before comparing them. Rows
// of two numbers expect the default alpha and beta.
TEST(Sprt, BoundsAsTheCommandLineGivesThem) {
  const struct {
    const char* text;
    bool valid;
    double elo0, elo1, alpha, beta;
  } cases[] = {
      {"0,20", true, 0, 20, 0.05, 0.05},
      {"-5,5,0.1,0.2", true, -5, 5, 0.1, 0.2},
      {"20,0", false, 0, 0, 0, 0},
      {"0", false, 0, 0, 0, 0},
      {"0,20,0.05", false, 0, 0, 0, 0},
      {"0,20,0.5,0.05", false, 0, 0, 0, 0},
      {"0,20,0.05,0", false, 0, 0, 0, 0},
      {"a,b", false, 0, 0, 0, 0},
      {"0,20,", false, 0, 0, 0, 0},
      {"0,inf", false, 0, 0, 0, 0},
      {"0,20,0.05,0.05,9", false, 0, 0, 0, 0},
      // Decimal only: a hexadecimal number or a blank is a mistake, not 16.
      {"0x10,20", false, 0, 0, 0, 0},
      {"0,0x1p4", false, 0, 0, 0, 0},
      {" 0,20", false, 0, 0, 0, 0},
      {"-1.5e1,2E1", true, -15, 20, 0.05, 0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SprtBounds bounds;
    // An ASSERT, so the first row judged wrongly ends the test and later rows are not tried.
    ASSERT_EQ(parseSprtBounds(c.text, &bounds), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(bounds.elo0, c.elo0);
    EXPECT_EQ(bounds.elo1, c.elo1);
    EXPECT_EQ(bounds.alpha, c.alpha);
    EXPECT_EQ(bounds.beta, c.beta);
  }
}

}  // namespace
}  // namespace sparring
