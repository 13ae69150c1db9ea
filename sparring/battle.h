#pragma once
// One battle of a robot program in the sparring arena, played over the
// battle protocol exactly as a server plays it: the handshake, one round of
// messages a tick in lockstep with the robot, and the farewell. The record
// holds everything that was sent and received, tick by tick, and what the
// world looked like, for the transcript, the summary and the picture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sparring/arena.h"

namespace sparring {

struct BattleConfig {
  std::string robot;  ///< the robot program's path
  uint64_t seed = 1;
  int ticks = 600;
  int deadlineMs = 5000;  ///< for every wait on the robot
};

struct Exchange {
  int tick = 0;  ///< 0 for the handshake and the farewell
  std::vector<std::string> sent;
  std::vector<std::string> received;
};

struct BattleRecord {
  std::vector<Exchange> exchanges;
  std::string robotName, robotColour;
  Arena start, end;
  std::vector<Vec> robotTrail;           ///< the robot's position at each tick
  std::vector<std::string> trailAction;  ///< its action label in that tick
  std::vector<Vec> targetTrail;
  int ticksPlayed = 0;
  int warningsSent = 0;
  std::string outcome;  ///< who survived, or why the battle ended early
  std::string problem;  ///< what the robot did wrong, if anything
  int exitStatus = -1;
};

/// Plays the battle. `progress` is told each tick played.
BattleRecord runBattle(const BattleConfig& config, const std::function<void(int)>& progress);

}  // namespace sparring
