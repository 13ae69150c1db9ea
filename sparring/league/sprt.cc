// The sequential probability ratio test, on pairs of battles.
#include "sparring/league/sprt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sparring/common/json.h"
#include "sparring/common/numbers.h"

namespace sparring {

namespace {

/// Mean and variance (over N) of the pairs.
void moments(const std::vector<double>& pairs, double* mean, double* variance) {
  double sum = 0, squares = 0;
  for (double x : pairs) sum += x;
  *mean = pairs.empty() ? 0 : sum / pairs.size();
  for (double x : pairs) squares += (x - *mean) * (x - *mean);
  *variance = pairs.empty() ? 0 : squares / pairs.size();
}

// The inverse of expectedScore, for a score strictly between 0 and 1: at 0.75 the odds term is 1 /
// 0.75 - 1 = 0.3333, its log10 -0.4771, and the result about +190.8 Elo.
double eloOf(double score) {
  double elo = -400 * std::log10(1 / score - 1);
  return elo == 0 ? 0 : elo;  // never "-0"
}

}  // namespace

bool parseSprtBounds(const std::string& text, SprtBounds* bounds) {
  // Alpha and beta start at their defaults, so a text of two numbers leaves them at 0.05.
  double values[4] = {0, 0, 0.05, 0.05};
  int count = 0;
  for (const char* at = text.c_str();;) {
    // Tested before the store below, so that a fifth number never reaches past the end of
    // `values`.
    if (count == 4) return false;  // more than four numbers
    // Decimal numbers only: strtod would also take "0x10", "inf" and blanks.
    size_t plain = strspn(at, "0123456789+-.eE");
    if (at[plain] != '\0' && at[plain] != ',') return false;
    char* end = nullptr;
    values[count] = strtod(at, &end);
    // An empty field, as after the last comma of "0,20,", passes the character test but gives
    // strtod nothing to read, so `end` stays at `at`. A number too large for a double, such as
    // "1e999", comes back infinite and is refused here.
    if (end == at || !std::isfinite(values[count])) return false;
    ++count;
    if (*end == '\0') break;
    // strtod can stop inside a run of allowed characters: in "1-2" it ends at the "-", which is no
    // separator.
    if (*end != ',') return false;
    at = end + 1;
  }
  if (count != 2 && count != 4) return false;
  // The caller's bounds are overwritten before their ranges are checked, so they are to be used
  // only when the result is true.
  bounds->elo0 = values[0];
  bounds->elo1 = values[1];
  bounds->alpha = values[2];
  bounds->beta = values[3];
  return bounds->elo0 < bounds->elo1 && bounds->alpha > 0 && bounds->alpha < 0.5 &&
         bounds->beta > 0 && bounds->beta < 0.5;
}

double expectedScore(double elo) { return 1 / (1 + std::pow(10, -elo / 400)); }

// With alpha and beta both below 0.5 this is negative and upperBound positive, so a test starts,
// at an LLR of 0, between the two.
double lowerBound(const SprtBounds& bounds) { return std::log(bounds.beta / (1 - bounds.alpha)); }
double upperBound(const SprtBounds& bounds) { return std::log((1 - bounds.beta) / bounds.alpha); }

double logLikelihoodRatio(const std::vector<double>& pairs, const SprtBounds& bounds) {
  if (pairs.empty()) return 0;
  double n = static_cast<double>(pairs.size()), m = 0, v = 0;
  moments(pairs, &m, &v);
  // `v` is over N, so n * v is the plain sum of squared deviations. The added 0.25 keeps the
  // spread above zero, and with it the divisor below.
  double spread = (n * v + 0.25) / (n + 1);
  double s0 = expectedScore(bounds.elo0), s1 = expectedScore(bounds.elo1);
  // Positive when the mean lies nearer to s1 than to s0, negative when nearer to s0, and 0 halfway
  // between them.
  return n * ((m - s0) * (m - s0) - (m - s1) * (m - s1)) / (2 * spread);
}

// The ratio is worked out afresh from all pairs, since the mean and variance both shift with each
// new one.
bool addPair(SprtState* state, double x) {
  if (state->verdict != Verdict::Undecided) return false;
  state->pairs.push_back(x);
  state->llr = logLikelihoodRatio(state->pairs, state->bounds);
  if (state->llr >= upperBound(state->bounds)) state->verdict = Verdict::H1;
  if (state->llr <= lowerBound(state->bounds)) state->verdict = Verdict::H0;
  return state->verdict != Verdict::Undecided;
}

EloEstimate estimateElo(const std::vector<double>& pairs) {
  EloEstimate estimate;
  double m = 0, v = 0;
  moments(pairs, &m, &v);
  // A mean of 0 or 1 has no finite Elo. The default estimate goes back with `bounded` false, and
  // its zeros are then not a result.
  if (pairs.empty() || m <= 0 || m >= 1) return estimate;
  // Pairs that all came out alike have no spread to measure: the interval
  // is that of one pair in all gone half a point the other way, never one
  // of no width.
  double n = static_cast<double>(pairs.size());
  // Four ties, for example, get v = 0.0625 and so a standard error of sqrt(0.0625 / 4) = 0.125.
  if (v <= 0) v = 0.25 / n;
  double half = kZ95 * std::sqrt(v / n);
  estimate.bounded = true;
  estimate.elo = eloOf(m);
  // The interval is symmetric in score, not in Elo: each end is converted by itself, and an end at
  // or past 0 or 1 becomes infinite.
  estimate.low = m - half > 0 ? eloOf(m - half) : -INFINITY;
  estimate.high = m + half < 1 ? eloOf(m + half) : INFINITY;
  return estimate;
}

std::string verdictName(Verdict verdict) {
  return verdict == Verdict::H0 ? "H0" : verdict == Verdict::H1 ? "H1" : "inconclusive";
}

std::string sprtJson(const SprtState& state) {
  EloEstimate elo = estimateElo(state.pairs);
  // JSON has no infinity, so an infinite end, or any value of an unbounded estimate, is written as
  // null.
  auto bounded = [&elo](double value) {
    return elo.bounded && std::isfinite(value) ? decimalValue(value, "%.2f") : nullValue();
  };
  return jsonText(objectValue({
             {"elo0", decimalValue(state.bounds.elo0, "%g")},
             {"elo1", decimalValue(state.bounds.elo1, "%g")},
             {"alpha", decimalValue(state.bounds.alpha, "%g")},
             {"beta", decimalValue(state.bounds.beta, "%g")},
             {"pairs", integerValue(static_cast<long long>(state.pairs.size()))},
             {"llr", decimalValue(state.llr, "%.4f")},
             {"lower", decimalValue(lowerBound(state.bounds), "%.4f")},
             {"upper", decimalValue(upperBound(state.bounds), "%.4f")},
             {"verdict", stringValue(verdictName(state.verdict))},
             {"elo", bounded(elo.elo)},
             {"elo_low", bounded(elo.low)},
             {"elo_high", bounded(elo.high)},
         })) +
         "\n";
}

std::string sprtText(const SprtState& state) {
  std::string verdict = state.verdict == Verdict::Undecided
                            ? "inconclusive"
                            : verdictName(state.verdict) + " accepted";
  std::string text = "SPRT: LLR " + printed("%.3f", state.llr) + " [" +
                     printed("%.3f", lowerBound(state.bounds)) + ", " +
                     printed("%.3f", upperBound(state.bounds)) + "] after " +
                     std::to_string(state.pairs.size()) + " pairs: " + verdict + "\n";
  EloEstimate elo = estimateElo(state.pairs);
  // Unlike the JSON, the text does show an infinite end, as "+inf" or "-inf"; finite values always
  // carry their sign.
  auto shown = [](double value) {
    return std::isfinite(value) ? printed("%+.1f", value)
                                : std::string(value > 0 ? "+inf" : "-inf");
  };
  text += "Elo of 1 over 2: " +
          (elo.bounded ? shown(elo.elo) + " [" + shown(elo.low) + ", " + shown(elo.high) + "] (95%)"
                       : std::string("unbounded: one of them won every game")) +
          "; bounds " + printed("%g", state.bounds.elo0) + " and " +
          printed("%g", state.bounds.elo1) + ", alpha " + printed("%g", state.bounds.alpha) +
          ", beta " + printed("%g", state.bounds.beta) + "\n";
  return text;
}

}  // namespace sparring
