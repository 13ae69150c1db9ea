// The points of a game, its winner and its outcome.
#include "sparring/battle/scoring.h"

#include <algorithm>
#include <string>

namespace sparring {

// Turns the death ticks of one finished game into points, a winner and an outcome text, and
// carries the results into the battle's totals. It must run once per game, because points, wins
// and tallies are added to `robots`.
void scoreGame(const Arena& end, bool target, bool interrupted, GameRecord* game,
               std::vector<RobotResult>* robots) {
  int count = static_cast<int>(robots->size());
  // Deaths in the same tick give neither side a point. Death ticks 5, -1 and 5 without a target
  // score 0, 2 and 0.
  auto outlives = [](int mine, int theirs) {  // death ticks, -1 for alive
    return theirs >= 0 && (mine < 0 || theirs < mine);
  };
  game->points.assign(count, 0);
  int alive = 0;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      if (j != i && outlives(game->deathTick[i], game->deathTick[j])) game->points[i]++;
    }
    if (target && outlives(game->deathTick[i], game->targetDeathTick)) {
      game->points[i]++;
    }
    if (game->deathTick[i] < 0) {
      alive++;
      // This holds the last robot found alive, and is provisional until the check below clears it
      // unless exactly one fighter is left.
      game->winner = i;
    }
    (*robots)[i].points += game->points[i];
  }
  bool targetAlive = target && game->targetDeathTick < 0;
  bool contest = count + (target ? 1 : 0) >= 2;  // a lone robot wins nothing
  if (alive != 1 || targetAlive || !contest) game->winner = -1;
  if (game->winner >= 0) (*robots)[game->winner].wins++;
  for (int i = 0; i < count; ++i) {
    // Tallies accumulate over the games, while energy is overwritten with this game's final value,
    // raised to zero if negative.
    const Tally& tally = end.robots[i].tally;
    Tally& total = (*robots)[i].tally;
    total.shotsFired += tally.shotsFired;
    total.shotsRefused += tally.shotsRefused;
    total.hits += tally.hits;
    total.damageDealt += tally.damageDealt;
    total.damageTaken += tally.damageTaken;
    total.cookies += tally.cookies;
    total.mines += tally.mines;
    total.collisions += tally.collisions;
    (*robots)[i].energy = std::max(0.0, end.robots[i].energy);
  }
  if (game->winner >= 0) {
    game->outcome = "robot " + std::to_string(game->winner + 1) + " won";
  } else if (alive == 0 && !targetAlive) {
    game->outcome = "nobody survived";
  } else {
    game->outcome = std::to_string(alive) + (alive == 1 ? " robot" : " robots") +
                    (targetAlive ? " and the target" : "") + " survived";
  }
  if (interrupted) game->outcome += "; stopped early";
}

}  // namespace sparring
