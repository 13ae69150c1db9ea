#pragma once
// The robot's whole decision making, run once for every word the message
// loop reads. The scan walks the sighting memory newest first and stops at
// the first sighting that settles a state; the state's action writes its
// command lines; the end of step ages the memory and counts the wall
// cooldown down, writing the re-acceleration lines when it reaches 5.

#include <cstdint>

namespace vormak {

class CommandWriter;
struct SightingMemory;

enum TacticState : int32_t { Idle = 0, Recoil = 1, Attack = 2, Veer = 3, Approach = 4 };

/// The counters that carry over from step to step; both start at 0.
struct StepCounters {
  int ageCounter = 0;
  /// Walls count while this is 0 or less. It stops at INT32_MIN rather than
  /// wrapping, since walls count just the same there.
  int32_t wallCooldown = 0;
};

void TacticalStep(SightingMemory* memory, StepCounters* counters, CommandWriter* writer);

}  // namespace vormak
