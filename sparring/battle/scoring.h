#pragma once
// The points of a game, its winner and its outcome. In each game a robot
// gets one point for every other fighter (robot or target) that died in an
// earlier tick than it did; fighters still alive at the end of the game
// outlive everyone who died. A game is won by the robot left alone at its
// end, if the battle gave it anyone to outlive.

#include <vector>

#include "sparring/battle/record.h"
#include "sparring/world/arena.h"

namespace sparring {

/// Scores `game`, whose world ended as `end`: its points, winner and
/// outcome, and each robot's points, wins, tallies and energy added to
/// `robots`. `target` if the battle has the target; `interrupted` if it
/// was stopped before its end.
void scoreGame(const Arena& end, bool target, bool interrupted, GameRecord* game,
               std::vector<RobotResult>* robots);

}  // namespace sparring
