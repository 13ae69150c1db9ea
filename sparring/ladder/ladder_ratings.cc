// Ratings from pair counts, with intervals from the likelihood's curvature.
#include "sparring/ladder/ladder_ratings.h"

#include <cmath>

#include "sparring/league/ratings.h"

namespace sparring {

namespace {

using Matrix = std::vector<std::vector<double>>;

/// The inverse of `a`, by Gauss-Jordan with partial pivots; false where
/// it has none.
bool invert(Matrix a, Matrix* inverse) {
  // `a` is a copy, reduced in place to the identity while `out` goes through the same row steps
  // and so becomes the inverse.
  size_t n = a.size();
  Matrix out(n, std::vector<double>(n, 0));
  for (size_t i = 0; i < n; ++i) out[i][i] = 1;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t row = col + 1; row < n; ++row) {
      // The largest value left in the column is taken as pivot, which keeps rounding errors small
      // in the division below.
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    }
    // A pivot this near 0 counts as none: the matrix is taken as singular and `inverse` is left
    // untouched.
    if (std::fabs(a[pivot][col]) < 1e-12) return false;
    std::swap(a[pivot], a[col]);
    std::swap(out[pivot], out[col]);
    // Read before the loop, which overwrites a[col][col] with 1; `factor` below is copied for the
    // same reason.
    double scale = 1 / a[col][col];
    for (size_t k = 0; k < n; ++k) {
      a[col][k] *= scale;
      out[col][k] *= scale;
    }
    for (size_t row = 0; row < n; ++row) {
      double factor = a[row][col];
      if (row == col || factor == 0) continue;
      for (size_t k = 0; k < n; ++k) {
        a[row][k] -= factor * a[col][k];
        out[row][k] -= factor * out[col][k];
      }
    }
  }
  *inverse = std::move(out);
  return true;
}

}  // namespace

// Goes from pair counts to win and game matrices, from these to Elo, and from the Elo to an
// information matrix whose inverse gives the intervals. The result follows the order of `entries`;
// a failure to invert costs only the intervals, never the ratings.
std::vector<LadderRating> rateLadder(const std::vector<long long>& entries, const PairCounts& pairs,
                                     const std::map<long long, double>& anchors,
                                     Covariance* told) {
  size_t n = entries.size();
  // Filled with NaN first, so that an early return or an entry without a finite rating reads as
  // not known.
  if (told != nullptr) *told = Covariance(n, std::vector<double>(n, NAN));
  std::map<long long, size_t> index;
  for (size_t i = 0; i < n; ++i) index[entries[i]] = i;
  Matrix wins(n, std::vector<double>(n, 0)), games(n, std::vector<double>(n, 0));
  std::vector<double> held(n, NAN);
  std::vector<LadderRating> ratings(n);
  for (size_t i = 0; i < n; ++i) {
    ratings[i].entry = entries[i];
    auto anchor = anchors.find(entries[i]);
    if (anchor != anchors.end()) held[i] = anchor->second;
  }
  for (const auto& [key, pair] : pairs) {
    auto a = index.find(key.first), b = index.find(key.second);
    // A pair with an entry that is not in `entries` is left out, its games too.
    if (a == index.end() || b == index.end()) continue;
    size_t i = a->second, j = b->second;
    // A draw is half a win to each side: 20 wins and 20 draws weigh as 30 to 10, the same as 30
    // wins and 10 losses.
    wins[i][j] += pair.firstWins + pair.draws / 2.0;
    wins[j][i] += pair.secondWins + pair.draws / 2.0;
    // Set, not added to as the wins are, so each two entries must come under one key only, not
    // once in each order.
    games[i][j] = games[j][i] = static_cast<double>(pair.games());
    ratings[i].games += pair.games();
    ratings[j].games += pair.games();
  }
  std::vector<double> elo = eloByLikelihood(wins, held);
  // The free ratings: finite and not held.
  std::vector<size_t> free;
  std::vector<long> place(n, -1);
  bool anchored = false;
  for (size_t i = 0; i < n; ++i) {
    LadderRating& rating = ratings[i];
    rating.held = std::isfinite(held[i]);
    anchored = anchored || rating.held;
    if (rating.held) elo[i] = held[i];  // held whether or not it played
    rating.rated = std::isfinite(elo[i]);
    // An infinite Elo gives the side, 1 or -1; NaN, as for an entry that played nothing, gives 0.
    rating.unbounded = std::isinf(elo[i]) ? (elo[i] > 0 ? 1 : -1) : 0;
    if (rating.rated) rating.elo = elo[i];
    if (rating.held) {
      rating.bounded = true;
      rating.low = rating.high = rating.elo;
    } else if (rating.rated) {
      // `place` leads from an entry to its row among the free ratings, and `free` leads back. Held
      // and unrated entries keep -1.
      place[i] = static_cast<long>(free.size());
      free.push_back(i);
    }
  }
  // The information each game between two finite ratings gives: on the
  // Elo scale, (ln 10 / 400)^2 p (1 - p) a game.
  const double k = std::log(10.0) / 400;
  size_t m = free.size();
  Matrix information(m, std::vector<double>(m, 0));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      // Games against an entry without a finite rating say nothing about the curvature. If 1 beat
      // 2 in all their games, the interval of 2 rests on its other opponents alone.
      if (games[i][j] == 0 || !std::isfinite(elo[i]) || !std::isfinite(elo[j])) continue;
      // The chance that i beats j: a lead of about 191 Elo gives 0.75.
      double p = 1 / (1 + std::pow(10.0, (elo[j] - elo[i]) / 400));
      double c = k * k * games[i][j] * p * (1 - p);
      // A held opponent adds to the free entry's diagonal only, since its own rating has no error.
      // With 40 games at p = 0.75, c is about 0.000249, so the variance is 1 / c, about 4024, and
      // the interval about 124 Elo either way.
      if (place[i] >= 0) information[place[i]][place[i]] += c;
      if (place[j] >= 0) information[place[j]][place[j]] += c;
      if (place[i] >= 0 && place[j] >= 0) {
        information[place[i]][place[j]] -= c;
        information[place[j]][place[i]] -= c;
      }
    }
  }
  // Without anchors the ratings are free to move together, and held to a
  // mean of 0: the inverse is taken with that direction set aside.
  double shift = anchored || m == 0 ? 0 : 1.0 / static_cast<double>(m);
  for (auto& row : information) {
    for (double& cell : row) cell += shift;
  }
  Matrix covariance;
  // The ratings stand even here, but only the held ones are bounded.
  if (m == 0 || !invert(information, &covariance)) return ratings;
  if (told != nullptr) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        if (ratings[i].held || ratings[j].held) {
          (*told)[i][j] = 0;
        } else if (place[i] >= 0 && place[j] >= 0) {
          (*told)[i][j] = covariance[place[i]][place[j]] - shift;
        }
      }
    }
  }
  for (size_t f = 0; f < m; ++f) {
    double variance = covariance[f][f] - shift;
    // Written as a negation so that NaN is caught along with a variance that rounding left below
    // 0.
    if (!(variance >= 0) || !std::isfinite(variance)) continue;
    LadderRating& rating = ratings[free[f]];
    double half = 1.96 * std::sqrt(variance);
    // An interval wider than any rating tells nothing: not bounded.
    if (half > 4000) continue;
    rating.bounded = true;
    rating.low = rating.elo - half;
    rating.high = rating.elo + half;
  }
  return ratings;
}

}  // namespace sparring
