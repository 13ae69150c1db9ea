// The robot as a process against bad input and broken pipes: it must end with
// status 0 (or by the default action of SIGPIPE when nobody reads its
// output), never write to standard error, and never send a line that is not
// one of its commands.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testing/command_lines.h"
#include "testing/robot_process.h"
#include "tools/battle.h"

namespace vormak {
namespace {

using testing::exitedWith;
using testing::runRobot;
using testing::StdoutMode;

const std::string kOptions = "RobotOption 3 0\nRobotOption 1 2\n";
const std::string kAttackAtZero = "Print ATC!\nRotateAmount 1 50 0\nPrint Forza inf\nShoot inf\n";
const std::string kAttack3 = "Print ATC!\nRotateAmount 1 50 0.5\nPrint Forza 4.33333\nShoot 4.33333\n";
const std::string kAttack3AtZero =
    "Print ATC!\nRotateAmount 1 50 0\nPrint Forza 4.33333\nShoot 4.33333\n";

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
      // A NUL byte is a byte like any other, never the end of the input: it
      // ends a number and is then a word of its own.
      {std::string("Initialize 1\0 GameStarts\n", 25),
       kOptions + "Name VORMAK\nColour ABEEBB EE3050\nAccelerate 1\n"},
      {std::string("Radar 3 0 0.5\0 GameStarts\n", 26),
       kOptions + kAttack3 + kAttack3 + "Accelerate 1\n" + kAttack3},
      {std::string("Warning 1 a\0b\nGameStarts\n", 26),
       kOptions + "Print Warning!!   1 a" + '\0' + "b\nAccelerate 1\n"},
      {"Warning 1 " + std::string(75, 'w') + '\0' + "tail GameStarts\nGameStarts\n",
       kOptions + "Print Warning!!   1 " + std::string(75, 'w') + '\0' + "\nAccelerate 1\n"},
      {"Warning 1 " + std::string(80, 'w') + '\0' + " GameStarts\nGameStarts\n",
       kOptions + "Print Warning!!   1 " + std::string(76, 'w') + "\nAccelerate 1\n"},
      // A NUL right where the kept text ends, or just past it, is not the
      // end of the input either: the robot plays on.
      {"Warning " + std::string(78, 'w') + '\0' + "\nGameStarts\n",
       kOptions + "Print Warning!!   " + std::string(78, 'w') + "\nAccelerate 1\n"},
      {"Warning " + std::string(79, 'w') + '\0' + "\nGameStarts\n",
       kOptions + "Print Warning!!   " + std::string(78, 'w') + "\nAccelerate 1\n"},
      {"Warning " + std::string(80, 'w') + '\0' + "\nGameStarts\n",
       kOptions + "Print Warning!!   " + std::string(78, 'w') + "\nAccelerate 1\n"},
      // The bytes on either side of the digits end a number. A code that
      // cannot be read keeps the working record's 0: a robot.
      {"Radar 3 : 0.5\n", kOptions + kAttack3AtZero + kAttack3AtZero + kAttack3AtZero},
      {"Radar 3 / 0.5\n", kOptions + kAttack3AtZero + kAttack3AtZero + kAttack3AtZero},
      {"Initialize 1:\nGameStarts\n",
       kOptions + "Name VORMAK\nColour ABEEBB EE3050\nAccelerate 1\n"},
      {"Initialize 1/\n", kOptions + "Name VORMAK\nColour ABEEBB EE3050\n"},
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

TEST(RobotFaults, ClosedStandardInputEndsTheInputAtOnce) {
  auto result = testing::runRobotPaced(VORMAK_BINARY, "", testing::Handover::InputClosed, {});
  EXPECT_TRUE(exitedWith(result.status, 0)) << "status " << result.status << " (-1: it hung)";
  EXPECT_EQ(result.output, kOptions);
  EXPECT_EQ(result.errors, "");
}

/// A server may set O_NONBLOCK on the pipes it hands over; "not now" is
/// neither the end of the input nor a failed output.
TEST(RobotFaults, NonBlockingPipesLoseNothing) {
  std::string sample = testing::readFile(VORMAK_SOURCE_DIR "/examples/sample_battle.txt");
  std::string battle = makeBattle(30000, 3);
  const struct {
    const char* label;
    const std::string& input;
    testing::Handover handover;
    testing::Pacing pacing;
  } cases[] = {
      {"sample battle on a non-blocking input, in bursts", sample,
       testing::Handover::NonBlockingInput, {64, 3000}},
      {"long battle on a non-blocking input, in bursts", battle,
       testing::Handover::NonBlockingInput, {16384, 2000}},
      {"long battle on a non-blocking output, read slowly", battle,
       testing::Handover::NonBlockingOutput, {0, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto blocking = runRobot(VORMAK_BINARY, c.input);
    auto result = testing::runRobotPaced(VORMAK_BINARY, c.input, c.handover, c.pacing);
    EXPECT_TRUE(exitedWith(result.status, 0)) << "status " << result.status;
    EXPECT_EQ(result.errors, "");
    EXPECT_GT(blocking.output.size(), 400u);
    EXPECT_EQ(result.output.size(), blocking.output.size());
    EXPECT_TRUE(result.output == blocking.output) << "the output differs";
  }
}

/// The robot reading a file: every read(2) fills its 64 KiB buffer, so a
/// word can be made to lie across a refill.
TEST(RobotFaults, LongWordAcrossARefillKeepsItsFirstBytes) {
  const size_t kBuffer = 64 * 1024;
  std::string head = "Initialize 1\n";
  std::string input = head + std::string(kBuffer - head.size() - 17 - 1, ' ') + "\n";
  std::string word = "Dead" + std::string(1036, 'x');  // 1,040 bytes, the refill at its 18th
  input += word + " GameStarts\nDead\n";
  int in = memfd_create("robot-input", 0), out = memfd_create("robot-output", 0);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  ASSERT_EQ(write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  lseek(in, 0, SEEK_SET);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(in, 0);
    dup2(out, 1);
    execl(VORMAK_BINARY, VORMAK_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  waitpid(child, &status, 0);
  std::string output(4096, '\0');
  ssize_t got = pread(out, output.data(), output.size(), 0);
  output.resize(got > 0 ? got : 0);
  close(in);
  close(out);
  EXPECT_TRUE(exitedWith(status, 0));
  EXPECT_EQ(output,
            kOptions + "Name VORMAK\nColour ABEEBB EE3050\nAccelerate 1\nPrint BYE BYE.. x)\n");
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
