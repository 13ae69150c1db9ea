#pragma once
// The message loop: one pass per word read. A pass reads a word, looks it up,
// runs the handler of the message it names (which reads that message's
// arguments itself), then runs one tactical step. The loop returns when the
// input ends or ExitRobot arrives; it never ends the process itself.
//
// After a pass in which a read failed while the input goes on (a malformed
// number, an over-long warning), the flags are cleared and reading goes on
// from where the input stands, so the robot neither spins nor stops early.

#include <cstdint>

#include "server_link/server_reader.h"
#include "tactics/sighting.h"
#include "tactics/tactical_step.h"

namespace vormak {

class CommandWriter;
struct SightingMemory;

/// Everything the loop keeps from pass to pass, besides the memory.
struct LoopState {
  Word word;
  int32_t initializeArgument = 0;
  Sighting working;  ///< the arguments of Radar and Collision
  LineText warning;
  StepCounters counters;
};

enum class PassOutcome { Continue, EndOfInput, ExitRobot };

/// Runs one pass.
PassOutcome runPass(ServerReader* reader, CommandWriter* writer, SightingMemory* memory,
                    LoopState* state);

/// Runs passes until the input ends or ExitRobot arrives; returns which.
PassOutcome MessageLoop(ServerReader* reader, CommandWriter* writer, SightingMemory* memory,
                        LoopState* state);

/// Writes the two option lines that must come before anything else.
void writeStartupLines(CommandWriter* writer);

}  // namespace vormak
