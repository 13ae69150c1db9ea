// Writes a realistic battle as a server would send it, for soak tests,
// valgrind runs and benchmarks: the handshake, then per tick a radar report
// of any object kind and the robot's own state, now and then energy,
// collisions, rotations and warnings, and at the end the farewell messages.
//
//   battle_stream TICKS [SEED] > battle.txt

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

uint64_t state = 1;

uint32_t next() {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<uint32_t>(state >> 33);
}

/// A uniform double in [low, high).
double uniform(double low, double high) { return low + (high - low) * (next() / 2147483648.0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: battle_stream TICKS [SEED]\n");
    return 2;
  }
  long ticks = strtol(argv[1], nullptr, 10);
  state = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1;

  printf("Initialize 1\nYourName VORMAK\nYourColour abeebb\n");
  const char* options[] = {"0 1",     "1 2", "2 0.5", "3 30",  "4 0.2", "5 -0.785",
                           "6 0.785", "7 1", "8 100", "9 0.5", "10 10", "11 200"};
  for (const char* option : options) printf("GameOption %s\n", option);
  printf("GameStarts\n");

  double energy = 100;
  int robotsLeft = 4;
  for (long tick = 0; tick < ticks; ++tick) {
    double time = tick * 0.05;
    uint32_t kind = next() % 100;
    int code = kind < 30 ? 0 : kind < 45 ? 1 : kind < 75 ? 2 : kind < 88 ? 3 : 4;
    printf("Radar %.4f %d %.6f\n", uniform(0.3, 30), code, uniform(-1.5, 1.5));
    printf("Info %.2f %.3f %.4f\n", time, uniform(0, 2), uniform(-0.8, 0.8));
    if (tick % 3 == 0) {
      printf("Coordinates %.3f %.3f %.4f\n", uniform(0, 40), uniform(0, 30), uniform(-3.1, 3.1));
    }
    if (tick % 10 == 0) {
      energy -= uniform(0, 0.2);
      if (energy < 5) energy = 100;
      printf("Energy %.2f\n", energy);
    }
    uint32_t event = next() % 1000;
    if (event < 20)
      printf("Collision %u %.4f\n", next() % 5, uniform(-3.1, 3.1));
    else if (event < 30)
      printf("RotationReached %u\n", 1 + next() % 3);
    else if (event < 32)
      printf("RobotInfo %.1f %u\n", uniform(0, 100), next() % 2);
    else if (event < 33)
      printf("Warning 1 Unknown message: Sheot 1.3\n");
    else if (event < 34 && robotsLeft > 1)
      printf("RobotsLeft %d\n", --robotsLeft);
  }
  printf("Dead\nGameFinishes\nExitRobot\n");
  return 0;
}
