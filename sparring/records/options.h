#pragma once
// The options of a battle, as the command line gives them, shared by a
// battle and by a league, which passes them on to each of its battles.

#include <string>
#include <vector>

#include "sparring/battle/battle.h"

namespace sparring {

constexpr int kMostRobots = 8;

struct BattleOptions {
  BattleConfig config;
  std::string outDir = "sparring-out";
  int target = -1;  ///< 1 on, 0 off, -1 by the number of robots
  bool strict = false;
  bool noBox = false;  ///< --no-box: every robot runs unboxed
  BoxBounds bounds;    ///< every boxed robot's
};

/// A whole number from `text`, from `lowest` to a billion; false if it is not one.
bool parseCount(const std::string& text, long long lowest, long long* value);

}  // namespace sparring
