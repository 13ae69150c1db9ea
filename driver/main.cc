// The robot's entry routine: binds the server link to standard input and
// output, writes the option lines and runs the message loop. Command-line
// arguments are ignored. Exits with status 0 however the loop ends.

#include <unistd.h>

#include "driver/debugger_guard.h"
#include "driver/message_loop.h"
#include "server_link/command_writer.h"
#include "server_link/server_reader.h"
#include "tactics/sighting_memory.h"

int main() {
  unsigned char inputBuffer[64 * 1024];
  vormak::guardAgainstDebuggers();
  vormak::ServerReader reader(STDIN_FILENO, inputBuffer, sizeof inputBuffer);
  vormak::CommandWriter writer(STDOUT_FILENO);
  {
    vormak::SightingMemory memory;
    vormak::LoopState state;
    vormak::writeStartupLines(&writer);
    vormak::MessageLoop(&reader, &writer, &memory, &state);
  }  // the memory goes first; every line is already delivered
  return 0;
}
