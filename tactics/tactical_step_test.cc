/*
 * Runs single steps and short sequences of them against exact expected output. Most cases go
 * through runCase, which builds a memory, takes one step and compares the command lines, the
 * number of sightings left and both counters. The last two tests call TacticalStep repeatedly on
 * one memory, because the cooldown's lower bound and the ageing schedule show only across steps.
 */
#include "tactics/tactical_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server_link/command_writer.h"
#include "tactics/sighting_memory.h"

namespace vormak {
namespace {

// One step's starting state and its full result. `lines` is the whole output, so an extra command
// fails a case as surely as a missing one.
struct StepCase {
  const char* name;
  std::vector<Sighting> memory;  ///< newest first
  int32_t wallCooldown;
  std::string lines;
  bool memoryEmptied;
  int32_t cooldownAfter;
};

// Each ordered comparison with NaN is false, so such a distance is never near: a wall is passed
// over and a mine is attacked.
const double kNaN = std::nan("");
// For a robot at distance 3: 30 / 9 + 1, written with six significant digits.
const char* const kAttackNear3 =
    "Print ATC!\nRotateAmount 1 50 -1.2\nPrint Forza 4.33333\nShoot 4.33333\n";
const char* const kVeer = "Print GIR!\nAccelerate 0.5\nRotateAmount 1 30 1.7\n";
const char* const kRecoil = "Print COL!\nBrake 0\nAccelerate 0.2\nRotateAmount 1 40 2.1\n";
// The shot comes before "Print GIR!" because it is written during the scan, while the rest waits
// for the action.
const std::string kShootAndVeer = std::string("Shoot 1\n") + kVeer;

void runCase(const StepCase& c) {
  SCOPED_TRACE(c.name);
  SightingMemory memory;
  // pushFront puts the last one pushed in front, so going backwards through the case leaves its
  // first sighting newest.
  for (auto it = c.memory.rbegin(); it != c.memory.rend(); ++it) pushFront(&memory, *it);
  StepCounters counters{0, c.wallCooldown};
  std::string out;
  CommandWriter writer(&out);
  TacticalStep(&memory, &counters, &writer);
  EXPECT_EQ(out, c.lines);
  size_t held = std::distance(memory.sightings.begin(), memory.sightings.end());
  // The size comes from the case, so a step that drops only some sightings fails as well.
  EXPECT_EQ(held, c.memoryEmptied ? 0 : c.memory.size());
  EXPECT_EQ(counters.wallCooldown, c.cooldownAfter);
  // With the counter starting at 0, one step never reaches the fifth, so an emptied memory here is
  // the action's doing and not the tick's.
  EXPECT_EQ(counters.ageCounter, 1);
}

// The cooldown after a wall action is 500 - 1 = 499, since the countdown runs in the same step. A
// near mine only loses one, 300 to 299, as it never sets the cooldown.
TEST(TacticalStep, OneStepExamples) {
  const StepCase cases[] = {
      {"robot",
       {{Robot, 10, 0.5}},
       7,
       "Print ATC!\nRotateAmount 1 50 0.5\nPrint Forza 1.3\nShoot 1.3\n",
       false,
       6},
      {"wall veer", {{Wall, 3, 0.7}}, 0, kVeer, true, 499},
      {"wall recoil", {{Wall, 0.8, 0.7}}, -3, kRecoil, true, 499},
      {"wall in cooldown", {{Wall, 3, 0.7}}, 1, "", false, 0},
      {"near wall in cooldown", {{Wall, 0.8, 0.7}}, 200, "", false, 199},
      {"far wall", {{Wall, 6.5, 0.7}}, 0, "", false, -1},
      {"near mine", {{Mine, 2, 0.9}}, 0, kShootAndVeer, true, -1},
      {"near mine in cooldown", {{Mine, 2, 0.9}}, 300, kShootAndVeer, true, 299},
      {"far mine",
       {{Mine, 6, 0.25}},
       0,
       "Print ATC!\nRotateAmount 1 50 0.25\nPrint Forza 1\nShoot 1\n",
       false,
       -1},
      {"cookie", {{Cookie, 12, -0.4}}, 0, "Print GO!\nRotateAmount 1 30 -0.4\n", false, -1},
      {"passed over to robot",
       {{Shot, 4, 0.1}, {Wall, 9, 0}, {Robot, 3, -1.2}},
       0,
       kAttackNear3,
       false,
       -1},
      {"cooldown wall hides no robot",
       {{Wall, 2, 0.3}, {Robot, 8, -0.5}},
       10,
       "Print ATC!\nRotateAmount 1 50 -0.5\nPrint Forza 1.46875\nShoot 1.46875\n",
       false,
       9},
      {"newer cookie wins",
       {{Cookie, 20, 0.2}, {Robot, 5, 1.0}},
       0,
       "Print GO!\nRotateAmount 1 30 0.2\n",
       false,
       -1},
      {"empty", {}, 0, "", true, -1},
      {"first settling sighting stops the scan", {{Wall, 3, 0}, {Mine, 1, 0}}, 0, kVeer, true, 499},
  };
  for (const StepCase& c : cases) runCase(c);
}

// The limits themselves fall on the far side: a wall at 1.0 veers rather than recoils, and a mine
// at 4.0 is attacked. Negative distances count as near. For a robot at -2 the power is 30 / 4 + 1
// = 8.5, and at 10000 the added fraction is too small to show in six digits.
TEST(TacticalStep, Boundaries) {
  const StepCase cases[] = {
      {"wall 6.49", {{Wall, 6.49, 0}}, 0, kVeer, true, 499},
      {"wall 1.0", {{Wall, 1.0, 0}}, 0, kVeer, true, 499},
      {"wall 0.99", {{Wall, 0.99, 0}}, 0, kRecoil, true, 499},
      {"wall -2", {{Wall, -2, 0}}, 0, kRecoil, true, 499},
      {"wall NaN", {{Wall, kNaN, 0}}, 0, "", false, -1},
      {"wall at cooldown -2147483648", {{Wall, 3, 0}}, INT32_MIN, kVeer, true, 499},
      {"mine 4.0",
       {{Mine, 4.0, 0.1}},
       0,
       "Print ATC!\nRotateAmount 1 50 0.1\nPrint Forza 1\nShoot 1\n",
       false,
       -1},
      {"mine 3.99", {{Mine, 3.99, 0.1}}, 0, kShootAndVeer, true, -1},
      {"mine -2", {{Mine, -2, 0.1}}, 0, kShootAndVeer, true, -1},
      {"mine NaN",
       {{Mine, kNaN, 0.1}},
       0,
       "Print ATC!\nRotateAmount 1 50 0.1\nPrint Forza 1\nShoot 1\n",
       false,
       -1},
      {"robot -2",
       {{Robot, -2, 0}},
       0,
       "Print ATC!\nRotateAmount 1 50 0\nPrint Forza 8.5\nShoot 8.5\n",
       false,
       -1},
      {"robot 0",
       {{Robot, 0, 0.00001}},
       0,
       "Print ATC!\nRotateAmount 1 50 1e-05\nPrint Forza inf\nShoot inf\n",
       false,
       -1},
      {"robot 10000",
       {{Robot, 10000, -0.0}},
       0,
       "Print ATC!\nRotateAmount 1 50 -0\nPrint Forza 1\nShoot 1\n",
       false,
       -1},
      {"codes 7 and -1", {{7, 1, 0}, {-1, 1, 0}, {Shot, 0.5, 0}}, 0, "", false, -1},
  };
  for (const StepCase& c : cases) runCase(c);
}

// The check sees the value before the countdown, so the lines come in the step that starts at 5
// and ends at 4. They follow any lines of the action.
TEST(TacticalStep, ReacceleratesWhenTheCooldownIsFive) {
  const StepCase cases[] = {
      {"empty memory", {}, 5, "Accelerate 1\nPrint Accelerant!\n", true, 4},
      {"after the action's lines",
       {{Robot, 10, 0.5}},
       5,
       "Print ATC!\nRotateAmount 1 50 0.5\nPrint Forza 1.3\nShoot 1.3\n"
       "Accelerate 1\nPrint Accelerant!\n",
       false,
       4},
      {"not at 6", {}, 6, "", true, 5},
      {"not at 4", {}, 4, "", true, 3},
  };
  for (const StepCase& c : cases) runCase(c);
}

TEST(TacticalStep, CooldownStopsAtItsLowestValue) {
  SightingMemory memory;
  // The first step brings the counter to INT32_MIN; the other two must leave it there.
  StepCounters counters{0, INT32_MIN + 1};
  std::string out;
  CommandWriter writer(&out);
  for (int i = 0; i < 3; ++i) TacticalStep(&memory, &counters, &writer);
  EXPECT_EQ(counters.wallCooldown, INT32_MIN);
  pushFront(&memory, {Wall, 3, 0});
  TacticalStep(&memory, &counters, &writer);
  // The first three steps had an empty memory and wrote nothing, so the whole output is this one
  // veer.
  EXPECT_EQ(out, kVeer) << "walls still count at the bound";
}

TEST(TacticalStep, AgeingKeepsItsScheduleWhenAnActionClearsEarly) {
  SightingMemory memory;
  StepCounters counters;
  std::string out;
  CommandWriter writer(&out);
  // Each inner list holds what arrives just before one step.
  const std::vector<std::vector<Sighting>> arrivals = {{}, {}, {{Wall, 3, 0}}, {{Robot, 10, 0}},
                                                       {}, {}};
  std::vector<size_t> heldAfter;
  for (const auto& arriving : arrivals) {
    for (const Sighting& s : arriving) pushFront(&memory, s);
    TacticalStep(&memory, &counters, &writer);
    heldAfter.push_back(std::distance(memory.sightings.begin(), memory.sightings.end()));
  }
  // Step 3 veers and clears; the robot of step 4 is there in steps 4 and 5
  // only, since the tick still empties the memory at the end of step 5.
  EXPECT_EQ(heldAfter, (std::vector<size_t>{0, 0, 0, 1, 0, 0}));
  // Six steps leave 6 - 5 = 1. Had the clear in step 3 restarted the count, it would be 3.
  EXPECT_EQ(counters.ageCounter, 1);
}

}  // namespace
}  // namespace vormak
