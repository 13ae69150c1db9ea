/*
 * Plays whole battles through runBattle with real robot processes and compares the record it
 * returns with the lines, problem and exit status expected. The battle helper turns a robot's path
 * and a few numbers into that record. Some tests run the VORMAK_BINARY robot; those on the
 * BadRobots fixture first write shell scripts into a temporary folder and pass their paths to the
 * same helper. Expectations pick exchanges by position: 0 holds the option lines, 1 the answer to
 * Initialize, 2 the start of the game.
 */
#include "sparring/battle.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sparring/report.h"
#include "testing/command_lines.h"

namespace sparring {
namespace {

// The defaults suit a robot that behaves. Tests of hanging robots pass a short deadline instead,
// as each hang lasts until the deadline has run out.
BattleRecord battle(const std::string& robot, uint64_t seed = 1, int ticks = 600,
                    int deadlineMs = 5000) {
  BattleConfig config;
  config.robot = robot;
  config.seed = seed;
  config.ticks = ticks;
  config.deadlineMs = deadlineMs;
  return runBattle(config, [](int) {});
}

// Gives six significant digits with trailing zeros dropped, the form the expected lines compare
// against: 30 / 49 + 1 becomes "1.61224", and 1 becomes "1", not "1.000000".
std::string g(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

TEST(Battle, HandshakeAsTheServerSpeaksIt) {
  BattleRecord record = battle(VORMAK_BINARY, 1, 3);
  // Fatal, because the lines below index exchanges 0 to 2.
  ASSERT_GE(record.exchanges.size(), 3u);
  // The robot speaks first: its option lines come before anything is sent to it.
  EXPECT_TRUE(record.exchanges[0].sent.empty());
  EXPECT_EQ(record.exchanges[0].received,
            (std::vector<std::string>{"RobotOption 3 0", "RobotOption 1 2"}));
  EXPECT_EQ(record.exchanges[1].sent, (std::vector<std::string>{"Initialize 1"}));
  EXPECT_EQ(record.exchanges[1].received,
            (std::vector<std::string>{"Name VORMAK", "Colour ABEEBB EE3050"}));
  EXPECT_EQ(record.exchanges[2].sent.back(), "GameStarts");
  EXPECT_EQ(record.exchanges[2].received, (std::vector<std::string>{"Accelerate 1"}));
  EXPECT_EQ(record.robotName, "VORMAK");
  EXPECT_EQ(record.ticksPlayed, 3);
  EXPECT_EQ(record.problem, "");
  EXPECT_TRUE(WIFEXITED(record.exitStatus) && WEXITSTATUS(record.exitStatus) == 0);
}

TEST(Battle, SameSeedSameBattle) {
  std::ostringstream transcripts[2], pictures[2];
  for (int run = 0; run < 2; ++run) {
    BattleRecord record = battle(VORMAK_BINARY, 5, 300);
    writeTranscript(record, transcripts[run]);
    writePicture(record, pictures[run]);
  }
  EXPECT_EQ(transcripts[0].str(), transcripts[1].str());
  EXPECT_EQ(pictures[0].str(), pictures[1].str());
  // Two empty transcripts would be equal too, so the size shows that there was something to
  // compare.
  EXPECT_GT(transcripts[0].str().size(), 10000u);
}

/// A whole battle against the real robot: only its command lines come back,
/// it reacts to each tick's radar report as its rules say, and it exits 0.
TEST(Battle, TheRobotFightsByItsRules) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BattleRecord record = battle(VORMAK_BINARY, seed);
    EXPECT_EQ(record.problem, "");
    EXPECT_TRUE(WIFEXITED(record.exitStatus) && WEXITSTATUS(record.exitStatus) == 0);
    EXPECT_GT(record.ticksPlayed, 20);
    // Counts the reactions compared, by radar code. Only 0, 3 and 4 are ever counted, as other
    // codes leave the loop before the increment.
    int checked[5] = {};
    for (const Exchange& exchange : record.exchanges) {
      for (size_t i = 0; i < exchange.received.size(); ++i) {
        const std::string& line = exchange.received[i];
        bool options = line == "RobotOption 3 0" || line == "RobotOption 1 2";
        EXPECT_TRUE(options || vormak::testing::isCommandLine(line)) << line;
      }
      if (exchange.tick == 0) continue;
      // The tick's first message is its radar report; the first step of the
      // tick sees that sighting first, so its lines come first.
      double distance, angle;
      int code;
      char text[2][32];
      // The width 31 leaves room for the terminating null in the 32 characters of text. The match
      // is fatal on failure, since the numbers would otherwise be read from unset buffers.
      ASSERT_EQ(sscanf(exchange.sent[0].c_str(), "Radar %31s %d %31s", text[0], &code, text[1]), 3);
      distance = strtod(text[0], nullptr);
      angle = strtod(text[1], nullptr);
      std::vector<std::string> expected;
      // Code 4 is split by distance: from 4 on, the robot is expected to act as for code 0 but
      // with power 1; nearer, it falls to the third branch.
      if (code == 0 || (code == 4 && distance >= 4)) {
        // At distance 5, code 0 gives 30 / 25 + 1, so the lines end in "Print Forza 2.2" and
        // "Shoot 2.2".
        std::string power = g(code == 0 ? 30 / (distance * distance) + 1 : 1);
        expected = {"Print ATC!", "RotateAmount 1 50 " + g(angle), "Print Forza " + power,
                    "Shoot " + power};
      } else if (code == 3) {
        expected = {"Print GO!", "RotateAmount 1 30 " + g(angle)};
      } else if (code == 4) {
        expected = {"Shoot 1", "Print GIR!", "Accelerate 0.5", "RotateAmount 1 30 1.7"};
      } else {
        continue;  // walls also depend on the robot's cooldown
      }
      // Keeps the range below inside the received lines. More lines than expected are fine,
      // because later steps of the same tick may add their own.
      ASSERT_GE(exchange.received.size(), expected.size()) << "tick " << exchange.tick;
      std::vector<std::string> first(exchange.received.begin(),
                                     exchange.received.begin() + expected.size());
      EXPECT_EQ(first, expected) << "tick " << exchange.tick << ": " << exchange.sent[0];
      checked[code]++;
    }
    // Without a minimum, a battle that met none of these codes would pass with nothing checked.
    EXPECT_GT(checked[0] + checked[3] + checked[4], 10) << "too few reactions checked";
  }
}

/// Small robots that misbehave, written as shell scripts.
struct BadRobots : ::testing::Test {
  void SetUp() override {
    char pattern[] = "/tmp/sparring-test-XXXXXX";
    // mkdtemp replaces the X's in place, which is why pattern is a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf " + dir;
    EXPECT_EQ(system(command.c_str()), 0);
  }
  std::string script(const std::string& name, const std::string& body) {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  }
  /// True if a process whose command line holds `marker` is still running.
  static bool stillRunning(const std::string& marker) {
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* entry = readdir(proc)) {
      std::ifstream cmdline(std::string("/proc/") + entry->d_name + "/cmdline");
      std::string text((std::istreambuf_iterator<char>(cmdline)), {});
      if (text.find(marker) != std::string::npos) found = true;
    }
    closedir(proc);
    return found;
  }
  std::string dir;
};

// The doubled backslashes leave \n for the shell's printf to turn into line ends.
const char* const kOptions = "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n";

TEST_F(BadRobots, EachGetsAClearMessageAndNothingIsLeftRunning) {
  // Each body gets as far as its case needs: those that begin with kOptions pass the option lines
  // and fail later. The deserter exits with status 0, yet that still counts as ending early
  // because the battle is not over.
  const struct {
    std::string name, body, problem;
  } cases[] = {
      {"crash", std::string(kOptions) + "read line\nkill -SEGV $$\n",
       "the robot ended early, before the battle: it was killed by signal 11"},
      {"quitter", "printf 'RobotOption 3 0\\n'\nexit 3\n",
       "the robot ended early, before the battle: it exited with status 3"},
      {"sleeper", std::string(kOptions) + "read line\nexec sleep 31.5\n",
       "the robot did not answer before the battle within 300 ms: it hangs"},
      {"spinner", std::string(kOptions) + "while :; do :; done\n",
       "the robot did not answer before the battle within 300 ms: it hangs"},
      {"mute", "while read line; do :; done\n", "the robot did not start with its option lines"},
      {"flood", std::string(kOptions) + "read line\nexec yes\n",
       "the robot wrote more than 100000 lines before the battle: it floods"},
      {"deserter",
       std::string(kOptions) + "read a\necho Name D\nread a; read a; read a; read a; read a; "
                               "read a; read a; read a; read a; read a\nexit 0\n",
       "the robot ended early, in tick 1: it exited with status 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BattleRecord record = battle(script(c.name, c.body), 1, 50, 300);
    // Compares only as many characters as the expected text has, so the message may go on after
    // it.
    EXPECT_EQ(record.problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(record.outcome, "the battle was stopped");
  }
  EXPECT_FALSE(stillRunning("sleep 31.5"));
  BattleRecord missing = battle(dir + "/no-such-robot");
  EXPECT_NE(missing.problem.find("cannot run"), std::string::npos) << missing.problem;
}

TEST_F(BadRobots, GarbageIsAnsweredWithWarnings) {
  // Only a Radar line draws the unknown command; lines that match no pattern are read and get no
  // answer.
  std::string robot = script("chatty", std::string(kOptions) +
                                           "while read line; do\n"
                                           "  case \"$line\" in\n"
                                           "    Initialize*) echo 'Name CHATTY' ;;\n"
                                           "    Warning*) ;;\n"
                                           "    ExitRobot) exit 0 ;;\n"
                                           "    Radar*) echo 'Fly away now' ;;\n"
                                           "  esac\n"
                                           "done\n");
  BattleRecord record = battle(robot, 1, 20, 2000);
  EXPECT_EQ(record.problem, "");
  // A bad line is answered in the next tick, so of 20 ticks the last one's line gets no warning.
  EXPECT_EQ(record.warningsSent, 19) << "one for each tick but the last";
  EXPECT_EQ(record.exchanges[4].sent.back(), "Warning 1 Unknown message: Fly away now");
}

}  // namespace
}  // namespace sparring
