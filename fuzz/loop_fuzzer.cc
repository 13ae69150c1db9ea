// Fuzz target: the whole message loop, handlers and tactical steps included,
// on the fuzzer's bytes as an in-memory input, with the output kept in
// memory. On every input it checks that the output is made of the robot's
// command lines only, that the sighting memory never holds more than five
// sightings, and that the same input gives the same output. Nothing is kept
// from one input to the next.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/message_loop.h"
#include "server_link/command_writer.h"
#include "tactics/sighting_memory.h"
#include "testing/command_lines.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  fprintf(stderr, "invariant broken: %s: \"%.*s\"\n", what, static_cast<int>(detail.size()),
          detail.data());
  abort();
}

std::string play(std::string_view input) {
  std::string out;
  vormak::ServerReader reader(input);
  vormak::CommandWriter writer(&out);
  vormak::SightingMemory memory;
  vormak::LoopState state;
  vormak::writeStartupLines(&writer);
  reader.clearFlags();
  size_t passes = 0;
  for (;;) {
    vormak::PassOutcome outcome = vormak::runPass(&reader, &writer, &memory, &state);
    if (std::distance(memory.sightings.begin(), memory.sightings.end()) > 5) {
      fail("more than five sightings", input);
    }
    if (outcome != vormak::PassOutcome::Continue) break;
    // Every pass reads at least one byte, so there cannot be more passes
    // than bytes.
    if (++passes > input.size()) fail("the loop does not advance", input);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string first = play(input);
  std::string_view bad;
  if (!vormak::testing::isRobotOutput(first, &bad)) fail("not a command line", bad);
  if (play(input) != first) fail("two runs differ", input);
  return 0;
}
