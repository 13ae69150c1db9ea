// Writes a realistic battle of the given length to standard output, for soak
// tests, valgrind runs and benchmarks.
//
//   battle_stream TICKS [SEED] > battle.txt

#include <cstdio>
#include <cstdlib>

#include "tools/battle.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: battle_stream TICKS [SEED]\n");
    return 2;
  }
  long ticks = strtol(argv[1], nullptr, 10);
  unsigned long long seed = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1;
  std::string battle = vormak::makeBattle(ticks, seed);
  return fwrite(battle.data(), 1, battle.size(), stdout) == battle.size() ? 0 : 1;
}
