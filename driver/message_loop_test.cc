#include "driver/message_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "server_link/command_writer.h"
#include "tactics/sighting_memory.h"

namespace vormak {
namespace {

struct Played {
  std::string out;
  PassOutcome outcome;
  LoopState state;
  std::string unread;
};

Played play(const std::string& input, const StepCounters& counters = {}) {
  Played played;
  played.state.counters = counters;
  ServerReader reader{std::string_view(input)};
  CommandWriter writer(&played.out);
  SightingMemory memory;
  played.outcome = MessageLoop(&reader, &writer, &memory, &played.state);
  played.unread = std::string(reader.buffered());
  return played;
}

const char* const kNameLines = "Name VORMAK\nColour ABEEBB EE3050\n";
const char* const kAttack0 = "Print ATC!\nRotateAmount 1 50 0\nPrint Forza inf\nShoot inf\n";

TEST(MessageLoop, AnswersMessagesByName) {
  const std::string longWarning = "Warning 3 " + std::string(90, 'z') + " Dead ExitRobot\n";
  const struct {
    std::string input;
    std::string lines;
  } cases[] = {
      {"", ""},
      {" \n\t\n", ""},
      {"Initialize 1\n", kNameLines},
      {"Initialize 0\nInitialize 2\n", ""},
      {"Initialize 1\nInitialize 1\n", std::string(kNameLines) + kNameLines},
      {"Dead\nGameStarts\n", "Print BYE BYE.. x)\nAccelerate 1\n"},
      {"GameStarts Dead", "Accelerate 1\nPrint BYE BYE.. x)\n"},
      {"YourName Dead\n", "Print BYE BYE.. x)\n"},
      {"Warning 2 Low energy\n", "Print Warning!!   2 Low energy\n"},
      {"Warning\nGameStarts\n", "Print Warning!!  \nAccelerate 1\n"},
      {"Warning 1 Dead\n", "Print Warning!!   1 Dead\n"},
      {"Radar 12.5 0 0.3\n", "Print ATC!\nRotateAmount 1 50 0.3\nPrint Forza 1.192\nShoot 1.192\n"},
      {"Collision 0 0.5\nGameFinishes\n", ""},  // stores nothing, so nothing is attacked
      {"GameStarts", "Accelerate 1\n"},
      // A word that a failed read left behind comes back as a word.
      {"Initialize x GameStarts\n", "Accelerate 1\n"},
      // A broken distance: the sighting keeps the working record's zeros.
      {"Radar 1e GameStarts\n", std::string(kAttack0) + "Accelerate 1\n" + kAttack0},
      // No word inside an over-long warning is taken as a message.
      {longWarning + "GameStarts\n",
       "Print Warning!!   3 " + std::string(76, 'z') + "\nAccelerate 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Played played = play(c.input);
    EXPECT_EQ(played.out, c.lines);
    EXPECT_EQ(played.outcome, PassOutcome::EndOfInput);
    EXPECT_EQ(played.unread, "");
  }
}

TEST(MessageLoop, ExitRobotStopsAtOnce) {
  Played played = play("Radar 12.5 0 0.3\nExitRobot\nDead\nGameStarts\n");
  EXPECT_EQ(played.outcome, PassOutcome::ExitRobot);
  EXPECT_EQ(played.out, "Print ATC!\nRotateAmount 1 50 0.3\nPrint Forza 1.192\nShoot 1.192\n");
  EXPECT_EQ(played.state.counters.ageCounter, 1) << "ExitRobot's pass takes no step";
  EXPECT_EQ(played.unread, "\nDead\nGameStarts\n");
}

TEST(MessageLoop, OnePassPerWordRead) {
  const struct {
    const char* input;
    int passes;
  } cases[] = {
      {"RobotsLeft 3\n", 2},      {"Info 1.5 2.0 0.3\n", 4},
      {"Collision 2 0.5\n", 1},   {"Radar 1 1 3\n", 1},
      {"Warning 1 a b c d\n", 1}, {"YourName Big Bad Robot\n", 4},
      {"YourColour ff00ff\n", 2}, {"GameOption 3 0.5\n", 3},
      {"Initialize 1\n", 1},      {"ExitRobot\n", 0},
      {"Radar 3.5", 1},  // the input ends inside a message
      {"Warning cut", 1},         {"Collision 1", 1},
      {"Initialize -x 1\n", 3},  // the read took "-"; "x" and "1" come back
  };
  for (const auto& c : cases) {
    Played played = play(c.input);
    EXPECT_EQ(played.state.counters.wallCooldown, -c.passes) << c.input;
  }
}

/// A wall sets off the cooldown; the robot accelerates again 495 steps later,
/// and walls count again 500 steps after the reset.
TEST(MessageLoop, WallVeerCooldownRunsItsCourse) {
  std::string input = "Radar 3 2 0.7\nRadar 2 2 -0.3\nRadar 9 0 0.1\nEnergy 55\n";
  for (int step = 6; step <= 499; ++step) input += "x\n";
  input += "Radar 3 2 0\n";  // step 500: the cooldown is 1, the wall is passed over
  input += "x\n";            // step 501: the same wall now counts
  const std::string veer = "Print GIR!\nAccelerate 0.5\nRotateAmount 1 30 1.7\n";
  const std::string attack =
      "Print ATC!\nRotateAmount 1 50 0.1\nPrint Forza 1.37037\nShoot 1.37037\n";
  Played played = play(input, {1, -20});
  EXPECT_EQ(played.out, veer + attack + attack + "Accelerate 1\nPrint Accelerant!\n" + veer);
  EXPECT_EQ(played.state.counters.wallCooldown, 499);
}

TEST(MessageLoop, MalformedNumbersNeverStopOrStallTheLoop) {
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "Radar - e . Collision + 1e+ Initialize -- Warning ";
  input += "\nGameStarts\n";
  Played played = play(input);
  EXPECT_EQ(played.outcome, PassOutcome::EndOfInput);
  EXPECT_NE(played.out.find("Accelerate 1\n"), std::string::npos);
  EXPECT_EQ(played.unread, "");
}

}  // namespace
}  // namespace vormak
