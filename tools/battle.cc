/*
 * Builds a battle's message text in memory from a seeded pseudo-random sequence. One generator
 * holds both the sequence state and the growing output, and the tick loop draws from it for
 * choices as well as values. An added or removed draw therefore shifts the values that follow it.
 */
#include "tools/battle.h"

#include <cstdarg>
#include <cstdio>

namespace vormak {

namespace {

struct Generator {
  uint64_t state;
  std::string out;

  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 31 of 64 bits, so dividing by 2^31 in uniform() stays below 1.
    return static_cast<uint32_t>(state >> 33);
  }
  /// A uniform double in [low, high).
  double uniform(double low, double high) { return low + (high - low) * (next() / 2147483648.0); }

  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, format);
    int size = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length: a 300-character result appends the 255 that fit,
    // an error nothing.
    if (size > 0)
      out.append(text, static_cast<size_t>(size) < sizeof text ? size : sizeof text - 1);
  }
};

}  // namespace

std::string makeBattle(long ticks, uint64_t seed) {
  Generator g{seed, {}};
  g.out.reserve(static_cast<size_t>(ticks) * 70 + 1024);
  g.line("Initialize 1\nYourName VORMAK\nYourColour abeebb\n");
  const char* options[] = {"0 1",     "1 2", "2 0.5", "3 30",  "4 0.2", "5 -0.785",
                           "6 0.785", "7 1", "8 100", "9 0.5", "10 10", "11 200"};
  for (const char* option : options) g.line("GameOption %s\n", option);
  g.line("GameStarts\n");

  double energy = 100;
  int robotsLeft = 4;
  for (long tick = 0; tick < ticks; ++tick) {
    uint32_t kind = g.next() % 100;
    // Cumulative bounds weight the codes 30, 15, 30, 13 and 12 percent; kind 80 gives code 3.
    int code = kind < 30 ? 0 : kind < 45 ? 1 : kind < 75 ? 2 : kind < 88 ? 3 : 4;
    g.line("Radar %.4f %d %.6f\n", g.uniform(0.3, 30), code, g.uniform(-1.5, 1.5));
    g.line("Info %.2f %.3f %.4f\n", tick * 0.05, g.uniform(0, 2), g.uniform(-0.8, 0.8));
    if (tick % 3 == 0) {
      g.line("Coordinates %.3f %.3f %.4f\n", g.uniform(0, 40), g.uniform(0, 30),
             g.uniform(-3.1, 3.1));
    }
    if (tick % 10 == 0) {
      energy -= g.uniform(0, 0.2);
      // Refilling keeps energy positive however long the battle runs.
      if (energy < 5) energy = 100;
      g.line("Energy %.2f\n", energy);
    }
    // A single draw picks at most one event per tick: 25 falls in 20 to 29, a one percent chance.
    uint32_t event = g.next() % 1000;
    if (event < 20) {
      g.line("Collision %u %.4f\n", g.next() % 5, g.uniform(-3.1, 3.1));
    } else if (event < 30) {
      g.line("RotationReached %u\n", 1 + g.next() % 3);
    } else if (event < 32) {
      g.line("RobotInfo %.1f %u\n", g.uniform(0, 100), g.next() % 2);
    } else if (event < 33) {
      g.line("Warning 1 Unknown message: Sheot 1.3\n");
    } else if (event < 34 && robotsLeft > 1) {
      g.line("RobotsLeft %d\n", --robotsLeft);
    }
  }
  g.line("Dead\nGameFinishes\nExitRobot\n");
  return g.out;
}

}  // namespace vormak
