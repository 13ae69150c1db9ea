// In-process cost of the robot: the message loop with its handlers and
// tactical steps over a realistic battle held in memory, output to memory.
// Reports nanoseconds per word of input (every whitespace-delimited word,
// message names and arguments alike) and words per second.

#include <benchmark/benchmark.h>

#include <string>

#include "driver/message_loop.h"
#include "server_link/command_writer.h"
#include "server_link/server_reader.h"
#include "tactics/sighting_memory.h"
#include "tools/battle.h"

namespace {

// Counts the places where a non-whitespace byte follows whitespace or the start of the text, so
// runs of whitespace add nothing and a last word without a trailing space still counts: " a  bc"
// gives 2.
size_t countWords(const std::string& text) {
  size_t words = 0;
  bool inWord = false;
  for (unsigned char c : text) {
    bool space = vormak::isWhitespace(c);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

void BM_MessageLoop(benchmark::State& state) {
  const std::string battle = vormak::makeBattle(state.range(0), 1);
  const size_t words = countWords(battle);
  std::string out;
  // Reserved before the timed loop, so that growing the string does not weigh on the timing.
  out.reserve(battle.size() * 2);
  for (auto _ : state) {
    out.clear();
    // Reader, memory and loop state are built anew in each iteration, so that every one plays the
    // same battle from the same starting state.
    vormak::ServerReader reader{std::string_view(battle)};
    vormak::CommandWriter writer(&out);
    vormak::SightingMemory memory;
    vormak::LoopState loop;
    vormak::writeStartupLines(&writer);
    vormak::MessageLoop(&reader, &writer, &memory, &loop);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["words"] = static_cast<double>(words);
  // kIsRate divides by the elapsed seconds and kInvert takes the reciprocal: 1,000 words over
  // 1,000 iterations in 0.05 s give 0.001, then 0.02, then 50 ns per word.
  state.counters["ns_per_word"] =
      benchmark::Counter(static_cast<double>(words) * state.iterations() / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["words_per_s"] = benchmark::Counter(
      static_cast<double>(words) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MessageLoop)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadReal(benchmark::State& state) {
  const std::string numbers = "12.5 -0.3 0.000123 18.2534 1e-05 3 -1.234567 29.9999 ";
  double value = 0;
  for (auto _ : state) {
    // The loop below reads until a read fails, so each iteration needs a reader back at the start.
    vormak::ServerReader reader{std::string_view(numbers)};
    while (reader.readReal(&value)) benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_ReadReal);

void BM_FormatReal(benchmark::State& state) {
  const double values[] = {1.192, -0.3, 0.000123, 18.2534, 1e-05, 3, -1.234567, 4.33333333};
  char text[vormak::kRealTextCapacity];
  for (auto _ : state) {
    for (double v : values) benchmark::DoNotOptimize(vormak::formatReal(v, text));
  }
  // The 8 is the length of the values array and must change with it.
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_FormatReal);

}  // namespace

BENCHMARK_MAIN();
