#pragma once
// A sequential probability ratio test of robot A against robot B, as
// engine testers run one. Each seed is played twice, A as robot 1 and then
// B as robot 1; game k of the two battles of a seed is a pair, and a game
// scores 1 for A if A's points in it are more than B's, 0.5 if equal, 0 if
// fewer. With x_i the mean of A's two scores in pair i, m the mean of the
// x_i so far and v their variance,
//   LLR = N ((m - s0)^2 - (m - s1)^2) / (2 v),
// s the expected score of an Elo difference, 1 / (1 + 10^(-elo / 400)).
// The test stops at the first pair whose LLR leaves
// [ln(beta / (1 - alpha)), ln((1 - beta) / alpha)]: H0 below, H1 above.
// So that pairs all alike (v of 0) decide soundly and not at the first
// pair, v is taken as if one more pair of the largest spread a pair can
// have (0.25) had been seen: (N v + 0.25) / (N + 1).

#include <string>
#include <vector>

namespace sparring {

struct SprtBounds {
  double elo0 = 0, elo1 = 0, alpha = 0.05, beta = 0.05;
};

enum class Verdict { Undecided, H0, H1 };

struct SprtState {
  SprtBounds bounds;
  std::vector<double> pairs;  ///< x_i, in order
  double llr = 0;
  Verdict verdict = Verdict::Undecided;
};

/// Reads "ELO0,ELO1[,ALPHA,BETA]"; false if it is not that (ELO0 < ELO1,
/// 0 < ALPHA, BETA < 0.5).
bool parseSprtBounds(const std::string& text, SprtBounds* bounds);

/// The expected score of an Elo difference.
double expectedScore(double elo);

double lowerBound(const SprtBounds& bounds);
double upperBound(const SprtBounds& bounds);

/// The LLR of `pairs` (each x_i in [0, 1]) between the two bounds' scores.
double logLikelihoodRatio(const std::vector<double>& pairs, const SprtBounds& bounds);

/// Takes pair `x` in; once a verdict is reached, further pairs are not
/// taken. True if this pair decided the test.
bool addPair(SprtState* state, double x);

/// The Elo difference of A over B from the pairs, and its 95% interval;
/// false where it is unbounded (A won or lost every game).
struct EloEstimate {
  bool bounded = false;
  double elo = 0, low = 0, high = 0;
};
EloEstimate estimateElo(const std::vector<double>& pairs);

/// "H0", "H1" or "inconclusive".
std::string verdictName(Verdict verdict);

/// sprt.json, and the block league.txt and the terminal end with.
std::string sprtJson(const SprtState& state);
std::string sprtText(const SprtState& state);

}  // namespace sparring
