/*
 * Turns single messages into command lines, changes to the loop state, or both. Arguments land in
 * fields that outlive the call, so later passes can still see them.
 */
#include "driver/handlers.h"

#include "server_link/command_writer.h"

namespace vormak {

void handleInitialize(ServerReader* reader, CommandWriter* writer, LoopState* state) {
  reader->readInteger(&state->initializeArgument);
  // Tests the stored field, not the read's success: after "Initialize 1", an "Initialize x"
  // answers again.
  if (state->initializeArgument == 1) {
    writer->writeCommand("Name VORMAK");
    writer->writeCommand("Colour ABEEBB EE3050");
  }
}

void handleGameStarts(CommandWriter* writer) { writer->writeCommand("Accelerate 1"); }

void handleCollision(ServerReader* reader, LoopState* state) {
  state->working.distance = 0;
  reader->readInteger(&state->working.code);
  reader->readReal(&state->working.angle);
}

void handleWarning(ServerReader* reader, CommandWriter* writer, LoopState* state) {
  bool whole = reader->readRestOfLine(&state->warning);
  writer->writeCommandWithText("Print Warning!!  ", state->warning.view());
  if (!whole && !reader->endOfInput()) reader->discardRestOfLine();
}

void handleDead(CommandWriter* writer) { writer->writeCommand("Print BYE BYE.. x)"); }

}  // namespace vormak
