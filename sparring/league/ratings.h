#pragma once
// Ratings: one number for each robot of a league that stays comparable
// across line-ups, with an honest error bar. Every pair of robots in every
// game of every battle is one comparison: the one with more points in that
// game wins it, equal points are half a win each. The ratings are the
// maximum-likelihood strengths of the Bradley-Terry model over all
// comparisons, as Elo (400 log10 of the strength), shifted so that the
// finite ones have a mean of 0. A robot that won every comparison it is in
// (or lost every one), once such robots are set aside in turn, has no
// finite rating. The 95% intervals come from a bootstrap over battles
// (comparisons within one battle are not independent): the battles drawn
// again with replacement, kBootstrapRounds times, from a fixed seed, and
// the 2.5% and 97.5% points of each robot's ratings over the draws; so the
// same battles always give the same intervals.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sparring {

/// One battle's comparisons: for each game, each entrant's points.
struct BattleGames {
  std::vector<int> entrants;             ///< the league's numbers, from 1
  std::vector<std::vector<int>> points;  ///< a game's points, by entrant
};

struct Rating {
  int number = 0;                   ///< in the league, from 1
  std::optional<double> elo;        ///< none: it won or lost all it played
  int unbounded = 0;                ///< without an elo: 1 above the rest, -1 below them
  std::optional<double> low, high;  ///< none: unbounded that way
  int comparisons = 0;
  bool held = false;  ///< an anchor, held at its value
};

constexpr int kBootstrapRounds = 1000;

/// The ratings of robots 1 to `robots` from their battles. Robots of
/// `anchors` (league numbers from 1, and their Elo) are held at their
/// values, and the rest rated against them, on their scale; without
/// anchors the scale is the league's own, the finite ratings of a mean of 0.
std::vector<Rating> rateRobots(const std::vector<BattleGames>& battles, int robots,
                               const std::map<int, double>& anchors = {});

/// The maximum-likelihood Elo of each robot from its wins (`wins[i][j]`:
/// comparisons i won against j, halves for draws), the finite ones with a
/// mean of 0; +infinity for one set aside for winning all it played among
/// those left, -infinity for losing all, NaN for one that played nothing.
/// With `held` (an Elo for each robot, NaN for none), those it holds keep
/// their values, are never set aside, and the scale is theirs.
std::vector<double> eloByLikelihood(const std::vector<std::vector<double>>& wins,
                                    const std::vector<double>& held = {});

}  // namespace sparring
