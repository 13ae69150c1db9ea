#pragma once
// The options of a battle, as the command line gives them, shared by a
// battle and by a league, which passes them on to each of its battles.

#include <string>
#include <vector>

#include "sparring/battle/battle.h"
#include "sparring/common/numbers.h"

namespace sparring {

constexpr int kMostRobots = 8;

struct BattleOptions {
  BattleConfig config;
  std::string outDir = "sparring-out";
  int target = -1;  ///< 1 on, 0 off, -1 by the number of robots
  bool strict = false;
  bool noBox = false;  ///< --no-box: every robot runs unboxed
  BoxBounds bounds;    ///< every boxed robot's
  /// For a league's battle: the command that plays it by itself, which its
  /// summary gives.
  std::string playedAlone{};
  /// Its files (summary, picture, result.json) written only where its
  /// transcripts are kept, its folder made for them: for a ladder, whose
  /// store holds every result.
  bool filesOnlyWhenKept = false;
  /// The SHA-256 of its transcript is told with its result, whatever is
  /// kept: for a ladder's worker, whose results are checked by replay.
  bool hashTranscript = false;
};

/// The words after `sparring` that play the battle of `options` by itself,
/// the same battle byte for byte (but for where its files go, and its CPU):
/// its seed, games, ticks, target, limits, boxes and robots, as given.
std::vector<std::string> battleArguments(const BattleOptions& options);

/// `words` as a shell reads them back, each one word.
std::string shellLine(const std::vector<std::string>& words);

/// Whether a battle has the target: as told (`target` 1 or 0), else only
/// for a robot alone (-1).
inline bool targetIsOn(int target, size_t robots) {
  return target == -1 ? robots == 1 : target == 1;
}

}  // namespace sparring
