// Bradley-Terry ratings by maximum likelihood, and their bootstrap.
#include "sparring/league/ratings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sparring {

namespace {

using Matrix = std::vector<std::vector<double>>;

/// Adds a battle's comparisons to `wins`.
void addComparisons(const BattleGames& battle, Matrix* wins) {
  for (const std::vector<int>& game : battle.points) {
    for (size_t a = 0; a < game.size() && a < battle.entrants.size(); ++a) {
      for (size_t b = a + 1; b < game.size() && b < battle.entrants.size(); ++b) {
        int i = battle.entrants[a] - 1, j = battle.entrants[b] - 1;
        if (i == j) continue;  // a program against itself compares nothing
        double share = game[a] > game[b] ? 1 : game[a] < game[b] ? 0 : 0.5;
        (*wins)[i][j] += share;
        (*wins)[j][i] += 1 - share;
      }
    }
  }
}

/// A splitmix64 step: the same numbers on every machine, unlike the
/// standard library's distributions.
uint64_t nextRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

/// The value at fraction `q` of the sorted `values` (each +-infinity for an
/// unbounded draw); none where it is unbounded.
std::optional<double> quantile(std::vector<double> values, double q) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  double at = q * (values.size() - 1);
  size_t below = static_cast<size_t>(std::floor(at));
  size_t above = std::min(below + 1, values.size() - 1);
  double value = values[below] + (values[above] - values[below]) * (at - below);
  if (std::isinf(values[below]) || std::isinf(values[above])) {
    value = values[at - below < 0.5 ? below : above];  // no line between them
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::vector<double> eloByLikelihood(const Matrix& wins, const std::vector<double>& held) {
  size_t n = wins.size();
  std::vector<double> elo(n, NAN);
  auto isHeld = [&held](size_t i) { return i < held.size() && std::isfinite(held[i]); };
  bool anchored = false;
  for (size_t i = 0; i < n; ++i) anchored = anchored || isHeld(i);
  // Set aside, in turn, robots that won all they played among those left,
  // or lost all: the likelihood has no finite maximum with them in. All
  // of a turn's are found before any is set aside, so that the one who
  // beat a robot set aside is not left with nothing to be rated on.
  std::vector<bool> in(n, true);
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<double> unbounded(n, 0);
    for (size_t i = 0; i < n; ++i) {
      if (!in[i]) continue;
      double won = 0, lost = 0;
      for (size_t j = 0; j < n; ++j) {
        if (!in[j] || j == i) continue;
        won += wins[i][j];
        lost += wins[j][i];
      }
      if (won + lost > 0 && (won == 0 || lost == 0) && !isHeld(i)) {
        unbounded[i] = won > 0 ? INFINITY : -INFINITY;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (unbounded[i] == 0) continue;
      in[i] = false;
      elo[i] = unbounded[i];
      changed = true;
    }
  }
  std::vector<double> strength(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    if (isHeld(i)) strength[i] = std::pow(10.0, held[i] / 400);
  }
  std::vector<double> total(n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (in[i] && in[j] && j != i) total[i] += wins[i][j];
    }
  }
  // Hunter's minorise-maximise steps, each with the strengths put back to
  // a geometric mean of 1, until they stand still.
  for (int step = 0; step < 20000; ++step) {
    std::vector<double> next(n, 1.0);
    double change = 0, logSum = 0;
    int counted = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!in[i] || total[i] == 0 || isHeld(i)) {
        next[i] = strength[i];
        continue;
      }
      double denominator = 0;
      for (size_t j = 0; j < n; ++j) {
        double games = wins[i][j] + wins[j][i];
        if (in[j] && j != i && games > 0) denominator += games / (strength[i] + strength[j]);
      }
      next[i] = total[i] / denominator;
      logSum += std::log(next[i]);
      ++counted;
    }
    // Held robots set the scale; else the geometric mean of 1 does.
    double scale = counted > 0 && !anchored ? std::exp(-logSum / counted) : 1;
    for (size_t i = 0; i < n; ++i) {
      if (!in[i] || total[i] == 0 || isHeld(i)) continue;
      next[i] *= scale;
      change = std::max(change, std::fabs(std::log(next[i] / strength[i])));
    }
    strength = next;
    if (change < 1e-12) break;
  }
  double sum = 0;
  int finite = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!in[i] || total[i] == 0) continue;
    elo[i] = 400 * std::log10(strength[i]);
    sum += elo[i];
    ++finite;
  }
  for (size_t i = 0; i < n; ++i) {
    if (anchored) {
      // Held exactly, not through a log, wherever it played at all.
      double played = 0;
      for (size_t j = 0; j < n; ++j) played += wins[i][j] + wins[j][i];
      if (isHeld(i) && played > 0) elo[i] = held[i];
    } else if (std::isfinite(elo[i])) {
      elo[i] -= sum / finite;
    }
  }
  return elo;
}

std::vector<Rating> rateRobots(const std::vector<BattleGames>& battles, int robots,
                               const std::map<int, double>& anchors) {
  Matrix wins(robots, std::vector<double>(robots, 0));
  for (const BattleGames& battle : battles) addComparisons(battle, &wins);
  std::vector<double> held(robots, NAN);
  for (const auto& [number, value] : anchors) {
    if (number >= 1 && number <= robots) held[number - 1] = value;
  }
  std::vector<double> elo = eloByLikelihood(wins, held);
  std::vector<Rating> ratings(robots);
  for (int i = 0; i < robots; ++i) {
    ratings[i].number = i + 1;
    if (std::isfinite(elo[i])) ratings[i].elo = elo[i];
    if (std::isinf(elo[i])) ratings[i].unbounded = elo[i] > 0 ? 1 : -1;
    double played = 0;
    for (int j = 0; j < robots; ++j) played += wins[i][j] + wins[j][i];
    ratings[i].comparisons = static_cast<int>(std::lround(played));
    ratings[i].held = std::isfinite(held[i]);
  }
  // A robot that played nothing, or no battle at all, has no interval.
  if (battles.empty()) return ratings;
  std::vector<std::vector<double>> draws(robots);
  uint64_t state = 1;
  for (int round = 0; round < kBootstrapRounds; ++round) {
    Matrix drawn(robots, std::vector<double>(robots, 0));
    for (size_t k = 0; k < battles.size(); ++k) {
      addComparisons(battles[nextRandom(&state) % battles.size()], &drawn);
    }
    std::vector<double> again = eloByLikelihood(drawn, held);
    for (int i = 0; i < robots; ++i) {
      if (!std::isnan(again[i])) draws[i].push_back(again[i]);  // not drawn: tells nothing
    }
  }
  for (int i = 0; i < robots; ++i) {
    if (ratings[i].comparisons == 0) continue;
    ratings[i].low = quantile(draws[i], 0.025);
    ratings[i].high = quantile(draws[i], 0.975);
  }
  return ratings;
}

}  // namespace sparring
