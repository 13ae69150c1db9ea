// The robot as a real process over pipes, the way a battle server runs it.

#include "testing/robot_process.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver/debugger_guard.h"

namespace vormak {
namespace {

using testing::exitedWith;
using testing::RobotProcess;
using testing::runRobot;

const char* const kOptions = "RobotOption 3 0\nRobotOption 1 2\n";

/// A live peer: each message goes out only after every reply line of the one
/// before it has arrived, and the input stays open throughout. A robot that
/// held a line back waiting for more input would fail here by timeout.
TEST(RobotProcess, AnswersALivePeerLineByLine) {
  const struct {
    const char* send;
    std::vector<std::string> replies;
  } exchange[] = {
      {"", {"RobotOption 3 0", "RobotOption 1 2"}},
      {"Initialize 1\n", {"Name VORMAK", "Colour ABEEBB EE3050"}},
      {"YourName VORMAK\n", {}},
      {"GameOption 3 0.5\n", {}},
      {"GameStarts\n", {"Accelerate 1"}},
      {"Radar 12.5 0 0.3\n",
       {"Print ATC!", "RotateAmount 1 50 0.3", "Print Forza 1.192", "Shoot 1.192"}},
      {"Warning 2 Low energy\n",
       {"Print Warning!!   2 Low energy", "Print ATC!", "RotateAmount 1 50 0.3",
        "Print Forza 1.192", "Shoot 1.192"}},
      {"Radar 3 2 0.7\n", {"Print GIR!", "Accelerate 0.5", "RotateAmount 1 30 1.7"}},
      {"Radar 12 3 -0.4\n", {"Print GO!", "RotateAmount 1 30 -0.4"}},
      {"Dead\n", {"Print BYE BYE.. x)", "Print GO!", "RotateAmount 1 30 -0.4"}},
      {"GameFinishes\n", {"Print GO!", "RotateAmount 1 30 -0.4"}},
  };
  RobotProcess robot;
  ASSERT_TRUE(testing::startRobot(&robot, VORMAK_BINARY));
  for (const auto& step : exchange) {
    SCOPED_TRACE(step.send);
    ASSERT_TRUE(testing::sendBytes(&robot, step.send));
    std::vector<std::string> lines;
    ASSERT_TRUE(testing::readLines(&robot, step.replies.size(), &lines)) << "replies not flushed";
    EXPECT_EQ(lines, step.replies);
    EXPECT_TRUE(testing::staysSilent(&robot)) << "more lines than expected";
  }
  ASSERT_TRUE(testing::sendBytes(&robot, "ExitRobot\n"));
  std::string rest, errors;
  int status = testing::finishRobot(&robot, &rest, &errors);
  EXPECT_TRUE(exitedWith(status, 0));
  EXPECT_EQ(rest, "");
  EXPECT_EQ(errors, "");
}

TEST(RobotProcess, EndsWithStatusZeroWhereverTheInputEnds) {
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"", kOptions},
      {" \n\n ", kOptions},
      {"Initialize 1\n", std::string(kOptions) + "Name VORMAK\nColour ABEEBB EE3050\n"},
      {"GameStarts", std::string(kOptions) + "Accelerate 1\n"},  // right behind a word
      {"Radar 12.5 0",
       std::string(kOptions) + "Print ATC!\nRotateAmount 1 50 0\nPrint Forza 1.192\nShoot 1.192\n"},
      {"Warning 2 Lo", std::string(kOptions) + "Print Warning!!   2 Lo\n"},
      {"Collision 2", kOptions},
      {"ExitRobot\nDead\nGameStarts\n", kOptions},
      {"ExitRobot", kOptions},
      {"Dead\nGameStarts\n", std::string(kOptions) + "Print BYE BYE.. x)\nAccelerate 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto result = runRobot(VORMAK_BINARY, c.input);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(exitedWith(result.status, 0));
  }
}

/// The rule set at the process boundary, from radar reports to commands.
TEST(RobotProcess, FightsByItsRules) {
  const std::string attack3 =
      "Print ATC!\nRotateAmount 1 50 -1.2\nPrint Forza 4.33333\nShoot 4.33333\n";
  const std::string veer = "Print GIR!\nAccelerate 0.5\nRotateAmount 1 30 1.7\n";
  std::string fillers;
  for (int step = 2; step <= 495; ++step) fillers += "Energy\n";
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"Radar 10 0 0.5\n", "Print ATC!\nRotateAmount 1 50 0.5\nPrint Forza 1.3\nShoot 1.3\n"},
      {"Radar 0.8 2 0.7\n", "Print COL!\nBrake 0\nAccelerate 0.2\nRotateAmount 1 40 2.1\n"},
      {"Radar 6.5 2 0.7\n", ""},
      {"Radar 2.0 4 0.9\n", "Shoot 1\n" + veer},
      {"Radar 6.0 4 0.25\n", "Print ATC!\nRotateAmount 1 50 0.25\nPrint Forza 1\nShoot 1\n"},
      {"Radar 12.0 3 -0.4\n", "Print GO!\nRotateAmount 1 30 -0.4\n"},
      {"Radar 0 0 0.00001\n", "Print ATC!\nRotateAmount 1 50 1e-05\nPrint Forza inf\nShoot inf\n"},
      // Newest first: the shot and the far wall are passed over.
      {"Radar 3.0 0 -1.2\nRadar 9.0 2 0\nRadar 4.0 1 0.1\n", attack3 + attack3 + attack3},
      // A wall, then 495 steps later the re-acceleration.
      {"Radar 3 2 0.7\n" + fillers + "Energy\n", veer + "Accelerate 1\nPrint Accelerant!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    auto result = runRobot(VORMAK_BINARY, c.input);
    EXPECT_EQ(result.output, kOptions + c.output);
    EXPECT_TRUE(exitedWith(result.status, 0));
  }
}

TEST(RobotProcess, ExitRobotLeavesTheRestOfTheInputUnread) {
  RobotProcess robot;
  ASSERT_TRUE(testing::startRobot(&robot, VORMAK_BINARY));
  ASSERT_TRUE(testing::sendBytes(&robot, "GameStarts\nExitRobot\nDead\n"));
  // The robot ends although its input is still open.
  std::vector<std::string> lines;
  ASSERT_TRUE(testing::readLines(&robot, 3, &lines));
  int status = -1;
  for (int i = 0; i < 120000 && waitpid(robot.pid, &status, WNOHANG) == 0; ++i) usleep(1000);
  EXPECT_TRUE(exitedWith(status, 0));
  robot.pid = -1;
  EXPECT_EQ(lines.back(), "Accelerate 1");
  std::string rest;
  testing::finishRobot(&robot, &rest, nullptr);
  EXPECT_EQ(rest, "");
}

TEST(RobotProcess, IgnoresItsArguments) {
  RobotProcess robot;
  ASSERT_TRUE(testing::startRobot(&robot, VORMAK_BINARY));
  std::vector<std::string> lines;
  ASSERT_TRUE(testing::readLines(&robot, 2, &lines)) << "option lines come before any input";
  EXPECT_EQ(lines, (std::vector<std::string>{"RobotOption 3 0", "RobotOption 1 2"}));
  EXPECT_TRUE(exitedWith(testing::finishRobot(&robot, nullptr, nullptr), 0));
}

TEST(DebuggerGuard, MakesTheProcessNonDumpable) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    guardAgainstDebuggers();
    _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(exitedWith(status, 0));
}

/// The real binary, looked at from outside by a process of the same user
/// that is its parent: it may neither attach to it nor read its /proc files,
/// which a non-dumpable process leaves to root. Run as root, the robot and
/// its parent are first made an ordinary user, since root may do either.
/// A copy of the robot where an ordinary user can run it, whatever folder
/// the checkout is in (root's home is closed to others); removed with it.
struct PublicCopy {
  std::string folder, program;
  PublicCopy() {
    char pattern[] = "/tmp/vormak-public-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    program = folder + "/vormak";
    chmod(folder.c_str(), 0755);
    std::ifstream from(VORMAK_BINARY, std::ios::binary);
    std::ofstream(program, std::ios::binary) << from.rdbuf();
    chmod(program.c_str(), 0755);
  }
  ~PublicCopy() {
    unlink(program.c_str());
    rmdir(folder.c_str());
  }
};

TEST(DebuggerGuard, TheRunningRobotCannotBeAttachedToOrDumped) {
  PublicCopy copy;
  ASSERT_FALSE(copy.folder.empty());
  pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    if (geteuid() == 0 && (setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534))) {
      _exit(10);
    }
    RobotProcess robot;
    std::vector<std::string> lines;
    if (!testing::startRobot(&robot, copy.program.c_str()) ||
        !testing::readLines(&robot, 2, &lines)) {
      _exit(11);
    }
    // The option lines are out, so the guard has run.
    struct stat info;
    std::string status = "/proc/" + std::to_string(robot.pid) + "/status";
    int code = 0;
    if (stat(status.c_str(), &info) != 0) code |= 1;
    if (info.st_uid != 0) code |= 2;  // the owner of a dumpable process is its user
    errno = 0;
    if (ptrace(PTRACE_ATTACH, robot.pid, nullptr, nullptr) == 0) {
      code |= 4;  // let it go again, so that it can finish
      waitpid(robot.pid, nullptr, 0);
      ptrace(PTRACE_DETACH, robot.pid, nullptr, nullptr);
    } else if (errno != EPERM) {
      code |= 4;
    }
    if (!exitedWith(testing::finishRobot(&robot, nullptr, nullptr), 0)) code |= 8;
    _exit(code);
  }
  int status = -1;
  waitpid(launcher, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no /proc entry, 2: its /proc files are its user's, "
                                       "4: attach was not refused, 8: it did not exit 0, "
                                       "10: cannot become an ordinary user, 11: did not start";
}

TEST(RobotProcess, PlaysTheBundledSampleBattle) {
  std::string input = testing::readFile(VORMAK_SOURCE_DIR "/examples/sample_battle.txt");
  ASSERT_FALSE(input.empty());
  auto result = runRobot(VORMAK_BINARY, input);
  EXPECT_TRUE(exitedWith(result.status, 0));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output.rfind(kOptions, 0), 0u);
  EXPECT_NE(result.output.find("Name VORMAK\nColour ABEEBB EE3050\n"), std::string::npos);
  EXPECT_NE(result.output.find("Print ATC!\n"), std::string::npos);
}

}  // namespace
}  // namespace vormak
