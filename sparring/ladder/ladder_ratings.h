#pragma once
// A ladder's ratings, from the counts of each pair alone, so that their
// cost grows with the pairs and never with the battles. Each game between
// two entries is one comparison, won by the one with more points, drawn
// (half each) where they are even. The ratings are the Bradley-Terry
// maximum-likelihood strengths over them as Elo, as a league's are
// (league/ratings.h), and the 95% intervals come from the curvature of the
// likelihood there (its Fisher information, inverted): +-1.96 standard
// errors. Where partners are entries beside robots of the user's, the
// partners are held at their published values and the rest rated on their
// scale, so that ratings stay comparable as the ladder grows; otherwise
// the finite ratings have a mean of 0.

#include <map>
#include <vector>

#include "sparring/ladder/tally.h"

namespace sparring {

struct LadderRating {
  long long entry = 0;
  bool rated = false;  ///< false: no finite rating (it won or lost all, or played nothing)
  int unbounded = 0;   ///< unrated after games: 1 above the rest, -1 below them
  double elo = 0;
  bool bounded = false;  ///< its interval is known: the ones it played are rated too
  double low = 0, high = 0;
  bool held = false;  ///< a partner held at its published value
  long long games = 0;
};

/// The covariance of the ratings, by the entries' places: Elo squared; 0
/// for a held entry's, NaN for one with no finite rating or none known.
using Covariance = std::vector<std::vector<double>>;

/// The ratings of `entries` from `pairs`; those of `anchors` (by entry)
/// held at their Elo; their `covariance` too, where asked for.
std::vector<LadderRating> rateLadder(const std::vector<long long>& entries, const PairCounts& pairs,
                                     const std::map<long long, double>& anchors = {},
                                     Covariance* covariance = nullptr);

}  // namespace sparring
