#pragma once
// The problem each outcome of a lockstep wait gives a robot, in the words
// the battle records it with: one table for every round of a battle, from
// the handshake to the last tick, and one for the wait for its end after
// ExitRobot.

#include <cstddef>
#include <string>

#include "sparring/battle/record.h"
#include "sparring/host/lockstep.h"

namespace sparring {

/// What a robot did in a wait, as far as its problem goes.
struct WaitFacts {
  std::string when;      ///< "before the battle", "in tick 5 of game 1"
  size_t linesRead = 0;  ///< the lines it wrote in the round
  int waitStatus = -1;   ///< its wait status, once it has exited
  int budgetMs = 0;      ///< the CPU time it had for the wait
  int backstopMs = 0;
};

struct WaitProblem {
  ProblemKind kind = ProblemKind::None;  ///< None: the outcome is no problem of the robot's
  std::string problem;
  bool backstop = false;  ///< the wall-clock backstop decided it
};

/// The problem `outcome` gives the robot; none for one that waits for its
/// input, or for a stop, which is ours.
WaitProblem problemOfWait(WaitOutcome outcome, const WaitFacts& facts);

/// The problem the wait for its end after ExitRobot gives the robot, ended
/// as `outcome` says with its wait status in `facts`; none for one that
/// exited 0, or for a stop or our want of descriptors, which are ours.
WaitProblem problemOfExit(ExitOutcome outcome, const WaitFacts& facts);

}  // namespace sparring
