// The robot as a process against bad input and broken pipes: it must end with
// status 0 (or by the default action of SIGPIPE when nobody reads its
// output), never write to standard error, and never send a line that is not
// one of its commands.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "testing/command_lines.h"
#include "testing/robot_process.h"

namespace vormak {
namespace {

using testing::exitedWith;
using testing::runRobot;
using testing::StdoutMode;

const std::string kOptions = "RobotOption 3 0\nRobotOption 1 2\n";
const std::string kAttackAtZero = "Print ATC!\nRotateAmount 1 50 0\nPrint Forza inf\nShoot inf\n";

/// Runs `input` through the real process and checks what every run must
/// give: status 0, silence on standard error, only command lines, and the
/// same output as the loop gives in process.
testing::RunResult runChecked(const std::string& input) {
  auto result = runRobot(VORMAK_BINARY, input);
  EXPECT_TRUE(exitedWith(result.status, 0)) << "status " << result.status;
  EXPECT_EQ(result.errors, "");
  std::string_view bad;
  EXPECT_TRUE(testing::isRobotOutput(result.output, &bad)) << "bad line: " << bad;
  EXPECT_EQ(result.output, testing::playInProcess(input));
  return result;
}

TEST(RobotFaults, InputEndingAtEveryByteOfEveryMessage) {
  const std::string messages[] = {
      "Initialize 1\n",
      "YourName VORMAK\n",
      "YourColour abeebb\n",
      "GameOption 3 0.5\n",
      "GameStarts\n",
      "Radar 12.5 0 0.3\n",
      "Info 1.5 2.0 0.3\n",
      "Coordinates 1 2 3\n",
      "RobotInfo 0.5 1\n",
      "RotationReached 1\n",
      "Energy 55\n",
      "RobotsLeft 3\n",
      "Collision 2 0.5\n",
      "Warning 2 Low energy\n",
      "Dead\n",
      "GameFinishes\n",
      "ExitRobot\n",
  };
  for (const std::string& message : messages) {
    // Behind a sighting, so that the last pass's step shows in the output.
    const std::string before = "Radar 9 0 0.1\n";
    for (size_t cut = 0; cut <= message.size(); ++cut) {
      SCOPED_TRACE(before + message.substr(0, cut));
      runChecked(before + message.substr(0, cut));
    }
  }
}

TEST(RobotFaults, OddWordsNameNoMessage) {
  const std::string kAccelerate = kOptions + "Accelerate 1\n";
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {std::string(1 << 20, 'x') + " GameStarts\n", kAccelerate},
      {"Dead" + std::string(1 << 20, 'x') + "\nGameStarts\n", kAccelerate},
      {std::string("Dead\0\nGameStarts\n", 17), kAccelerate},
      {std::string("\0Dead GameStarts", 16), kAccelerate},
      {"\xff"
       "Dead\n\x80\x81 GameStarts\n",
       kAccelerate},
      {"Warning 1 " + std::string(1 << 20, 'w') + " Dead\nGameStarts\n",
       kOptions + "Print Warning!!   1 " + std::string(76, 'w') + "\nAccelerate 1\n"},
      {"Warning 1 " + std::string(1 << 20, 'w'),
       kOptions + "Print Warning!!   1 " + std::string(76, 'w') + "\n"},
      // The distance is out of range, so the sighting keeps the working
      // record's zeros: a robot at distance 0. The code and angle come back as
      // words.
      {"Radar " + std::string(1 << 20, '9') + " 0 1\nGameStarts\n",
       kOptions + kAttackAtZero + kAttackAtZero + kAttackAtZero + "Accelerate 1\n" + kAttackAtZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    EXPECT_EQ(runChecked(c.input).output, c.output);
  }
}

TEST(RobotFaults, ClosedStandardOutputIsNoReasonToStop) {
  std::string input = "Initialize 1\nGameStarts\n";
  for (int i = 0; i < 1000; ++i) input += "Radar 5 0 0.1\nInfo 1 2 3\n";
  input += "Dead\n";
  auto result = runRobot(VORMAK_BINARY, input, StdoutMode::Closed);
  EXPECT_TRUE(exitedWith(result.status, 0));
  EXPECT_EQ(result.errors, "");
}

TEST(RobotFaults, VanishedReaderEndsTheRobotByBrokenPipe) {
  auto result = runRobot(VORMAK_BINARY, "Initialize 1\n", StdoutMode::ReaderGone);
  ASSERT_NE(result.status, -1) << "the robot hung";
  EXPECT_TRUE(WIFSIGNALED(result.status));
  EXPECT_EQ(WTERMSIG(result.status), SIGPIPE);
  EXPECT_EQ(result.errors, "");
}

/// Memory stays flat however long the battle: ten million words take no
/// more than ten thousand.
TEST(RobotFaults, MemoryStaysFlatOverTenMillionWords) {
  const std::string block =
      "Radar 12.5 0 0.3\nInfo 1.5 2.0 0.3\nRadar 3 2 0.7\nCoordinates 1 2 3\n"
      "Collision 2 0.5\nWarning 1 Unknown message\nRadar 2 4 -0.3\nEnergy 55\n"
      "Radar 14 3 0.2\nRobotsLeft 3\nRadar 0.5 2 0.1\nDead\n";  // 40 words
  auto battle = [&](size_t words) {
    std::string input;
    for (size_t done = 0; done < words; done += 40) input += block;
    return input;
  };
  auto small = runRobot(VORMAK_BINARY, battle(10000), StdoutMode::Pipe, true);
  auto large = runRobot(VORMAK_BINARY, battle(10000000), StdoutMode::Pipe, true);
  ASSERT_GT(small.peakMemoryKb, 0);
  ASSERT_TRUE(exitedWith(small.status, 0));
  ASSERT_TRUE(exitedWith(large.status, 0));
  EXPECT_GT(large.output.size(), 1000 * small.output.size() - 1000);
  EXPECT_LE(large.peakMemoryKb, small.peakMemoryKb + 256)
      << "peak memory grew from " << small.peakMemoryKb << " KiB";
}

}  // namespace
}  // namespace vormak
