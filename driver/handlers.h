#pragma once
// The handlers of the messages that need an answer of their own or whose
// arguments the robot reads. Each reads its message's arguments from the
// input right behind the word and writes its lines before the tactical step.

#include "driver/message_loop.h"

namespace vormak {

void handleInitialize(ServerReader* reader, CommandWriter* writer, LoopState* state);
void handleGameStarts(CommandWriter* writer);
void handleCollision(ServerReader* reader, LoopState* state);
/// Echoes the rest of the line; of a line longer than 79 bytes the first 79
/// are echoed and the rest, with its line feed, is dropped unread.
void handleWarning(ServerReader* reader, CommandWriter* writer, LoopState* state);
void handleDead(CommandWriter* writer);

}  // namespace vormak
