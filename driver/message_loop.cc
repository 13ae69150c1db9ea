/*
 * Drives the robot word by word. MessageLoop repeats runPass until it reports something other than
 * Continue; each pass picks a handler by the word, then lets TacticalStep act on the memory and
 * counters. The option lines are a separate call, which must come before the loop.
 */
#include "driver/message_loop.h"

#include "driver/handlers.h"
#include "server_link/command_writer.h"
#include "server_link/message_table.h"
#include "tactics/sighting_memory.h"

namespace vormak {

void writeStartupLines(CommandWriter* writer) {
  writer->writeCommandWithIntegers("RobotOption ", 3, 0);
  writer->writeCommandWithIntegers("RobotOption ", 1, 2);
}

PassOutcome runPass(ServerReader* reader, CommandWriter* writer, SightingMemory* memory,
                    LoopState* state) {
  // At the end of the input the flags stay set, so the loop can still see that it is over.
  if (reader->readFailed() && !reader->endOfInput()) reader->clearFlags();
  if (!reader->readWord(&state->word)) return PassOutcome::EndOfInput;

  switch (lookupMessage(state->word.view())) {
    case Initialize:
      handleInitialize(reader, writer, state);
      break;
    case GameStarts:
      handleGameStarts(writer);
      break;
    case Radar:
      storeRadarSighting(reader, &state->working, memory);
      break;
    case Collision:
      handleCollision(reader, state);
      break;
    case Warning:
      handleWarning(reader, writer, state);
      break;
    case Dead:
      handleDead(writer);
      break;
    case ExitRobot:
      // Returns before the tactical step, so this pass writes nothing.
      return PassOutcome::ExitRobot;
    default:  // no handler: the arguments come back as words of their own
      break;
  }

  TacticalStep(memory, &state->counters, writer);
  // Checked only after the step, so a last word with no line feed behind it, as in "GameStarts",
  // is still answered.
  return reader->endOfInput() ? PassOutcome::EndOfInput : PassOutcome::Continue;
}

PassOutcome MessageLoop(ServerReader* reader, CommandWriter* writer, SightingMemory* memory,
                        LoopState* state) {
  reader->clearFlags();
  PassOutcome outcome;
  while ((outcome = runPass(reader, writer, memory, state)) == PassOutcome::Continue) {
  }
  return outcome;
}

}  // namespace vormak
