// `sparring check` as a robot's author meets it: the first robot passes;
// a buffered robot, a nameless one, one that talks nonsense, logs, gives
// no colour or leaves processes behind is told what is wrong, in words
// that point at the README.
#include "sparring/check/check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sparring/battle/scripted_host.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;

const char kGreeting[] = "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n";

/// A bash robot that reads every line, answers Initialize 1 with `name`,
/// runs `onTick` on each Radar (with its words in $d $c $a) and exits on
/// ExitRobot.
std::string bashRobot(const std::string& name, const std::string& onTick,
                      const std::string& greeting = kGreeting) {
  return greeting + "n=0\nwhile read m d c a; do\n  case $m in\n    Initialize) echo 'Name " +
         name +
         "'; echo 'Colour 123456 654321' ;;\n    GameStarts) echo 'RotateAmount 1 5 100' ;;\n    "
         "Radar) n=$((n+1)); " +
         onTick + " ;;\n    ExitRobot) exit 0 ;;\n  esac\ndone\n";
}

/// Each mistake a new robot makes, and what the check says of it: the
/// findings it must make, and the verdict. Every case runs with
/// PYTHONUNBUFFERED=1 in sparring's environment, as on many machines: the
/// robot's box does not pass it on, so it hides no buffered robot.
TEST(Check, SaysPlainlyWhatIsWrongWithANewRobot) {
  ScriptFolder folder;
  std::string buffered = folder.path() + "/buffered.py";
  std::ofstream(buffered) << "import sys\n"
                             "print('RobotOption 3 0')\nprint('RobotOption 1 2')\n"
                             "for line in sys.stdin:\n"
                             "    if line.startswith('Initialize'): print('Name BUF')\n"
                             "    if line.startswith('ExitRobot'): break\n";
  std::string halfFlushed = folder.path() + "/half.py";
  std::ofstream(halfFlushed) << "import sys\n"
                                "print('RobotOption 3 0', flush=True)\n"
                                "print('RobotOption 1 2', flush=True)\n"
                                "for line in sys.stdin:\n"
                                "    if line.startswith('Initialize'): print('Name HALF')\n"
                                "    if line.startswith('ExitRobot'): break\n";
  const std::string kShort = "--ticks=120";
  const struct {
    const char* name;
    std::vector<std::string> robot;
    int status;
    std::vector<std::string> told;
    std::vector<std::string> untold = {};  ///< what it must not say
  } cases[] = {
      {"the first robot",
       {std::string(SPARRING_SOURCE_DIR) + "/../examples/first_robot.py"},
       0,
       {"  ok       its name on Initialize 1: \"FIRST\"\n", "it left no process behind\n",
        "it answered the same when the same battle was played again\n", "it passes\n"}},
      // Python buffers a pipe unless told otherwise.
      {"buffered",
       {kShort, "--robot", "cmd=python3", "args=" + buffered},
       1,
       {"FAILED   it did not start with its option lines: they arrived only as its input "
        "ended, so its output is buffered",
        "FAILED   its output is buffered", "python3 -u", "fflush(stdout)",
        "(README: Your first robot, Flushing)", "it fails: 2 failures\n"}},
      {"half flushed",
       {kShort, "--robot", "cmd=python3", "args=" + halfFlushed},
       1,
       {"FAILED   it gave no name on Initialize 1",
        "FAILED   its output is buffered after its option lines: its answer to Initialize 1 "
        "arrived only as it exited"}},
      // It crashes when it first sees another robot, as a league would find.
      {"a crash at the first meeting",
       {folder.script("meeter", bashRobot("MEET",
                                          "[ \"$c\" = 0 ] && echo 'saw one, giving up' "
                                          ">&2 && kill -SEGV $$; echo 'Accelerate 0'"))},
       1,
       {"FAILED   it ended early, in tick ", "it was killed by signal 11",
        "             | saw one, giving up\n"}},
      {"dies at once",
       {folder.script("dying", "echo 'no such file: bot.conf' >&2\nexit 3\n")},
       1,
       {"FAILED   it ended early, before the battle: it exited with status 3, before it wrote "
        "anything (README: Your first robot)\n             | no such file: bot.conf\n",
        "it fails: 1 failure\n"}},
      {"nameless",
       {kShort,
        folder.script("nameless", std::string(kGreeting) + "while read m; do\n"
                                                           "  [ \"$m\" = ExitRobot ] && exit 0\n"
                                                           "done\n")},
       1,
       {"FAILED   it gave no name on Initialize 1 (README: Your first robot)"}},
      {"swapped option lines",
       {kShort,
        folder.script("swapped", bashRobot("SWAP", "echo 'Accelerate 0'",
                                           "printf 'RobotOption 1 2\\nRobotOption 3 0\\n'\n"))},
       0,
       {"warning  its option lines \"RobotOption 1 2\", \"RobotOption 3 0\" are not RobotOption 3 "
        "0 then RobotOption 1 2"}},
      {"debugging on standard output",
       {kShort,
        folder.script("debug", bashRobot("DEBUG", "echo \"x is $d\"; echo 'Accelerate 0'"))},
       0,
       {"of its lines are no command, the first \"x is ",
        "write remarks to standard error, or as Print lines"}},
      // Its main thread gone with a stack trace, something of it reads on
      // and answers nothing.
      {"stops answering",
       {kShort,
        folder.script("silent", bashRobot("GONE",
                                          "[ $n -le 30 ] && echo 'Accelerate 0'; [ $n = 30 ] "
                                          "&& echo 'Exception in thread main' >&2"))},
       0,
       {"warning  it wrote nothing after game 1 tick 30, ", "has it stopped answering?"}},
      // Quiet, and reading on: driving at full speed is no fault.
      {"a quiet driver",
       {kShort, folder.script("quiet", bashRobot("QUIET", "[ $n -le 30 ] && echo 'Accelerate 1'"))},
       0,
       {"it passes\n"},
       {"has it stopped answering?"}},
      // Its randomness seeded as the README says, in every run of the check.
      {"seeded, or gone",
       {kShort, folder.script("strict",
                              "[ -n \"$SPARRING_SEED\" ] || { echo 'KeyError: "
                              "SPARRING_SEED' >&2; exit 7; }\n" +
                                  bashRobot("STRICT", "echo 'Accelerate 0'"))},
       0,
       {"it exited when its input ended, with status 0\n", "it passes\n"}},
      {"lines ending in a carriage return",
       {kShort, folder.script("crlf", bashRobot("CRLF", "echo 'Accelerate 0'",
                                                "printf 'RobotOption 3 0\\r\\nRobotOption 1 "
                                                "2\\r\\n'\n"))},
       0,
       {"its lines end in a carriage return (CRLF, as on Windows); end each with a line feed "
        "alone"}},
      {"commands in small letters",
       {kShort, folder.script("lower", bashRobot("LOWER", "echo 'accelerate 1'"))},
       0,
       {"Commands are case-sensitive: Accelerate, not accelerate"}},
      {"a stack trace in its log",
       {folder.script("trace",
                      "printf 'Exception in thread \"main\"\\n\\tat Sniper.main(Sniper.java:9)\\n' "
                      ">&2\nexit 1\n")},
       1,
       {"             | \tat Sniper.main(Sniper.java:9)\n"}},
      {"random from the machine",
       {kShort,
        folder.script(
            "dice",
            bashRobot(
                "DICE",
                "r=$(od -An -N1 -tu1 /dev/urandom); echo \"RotateAmount 1 90 $((r % 7 - 3))\""))},
       0,
       {"warning  it answered otherwise when the same battle was played again, first in game 1",
        "Seed its randomness from SPARRING_SEED"}},
      {"random, seeded",
       {kShort,
        folder.script("seeded",
                      "RANDOM=$SPARRING_SEED\n" +
                          bashRobot("SEEDED", "echo \"RotateAmount 1 90 $((RANDOM % 7 - 3))\""))},
       0,
       {"it answered the same when the same battle was played again\n", "it passes\n"}},
      {"chatty and colourless",
       {kShort,
        folder.script("chatty", std::string(kGreeting) +
                                    "while read m rest; do\n"
                                    "  case $m in\n"
                                    "    Initialize) echo 'Name CHAT'; echo 'it starts' >&2 ;;\n"
                                    "    Radar) echo 'Fly away' ;;\n"
                                    "    ExitRobot) exit 0 ;;\n"
                                    "  esac\n"
                                    "done\n")},
       0,
       {"warning  it gave no colour on Initialize 1",
        "of its lines are no command, the first \"Fly away\"",
        "note     it wrote 10 bytes to its log (standard error), first \"it starts\"",
        "it passes, 2 warnings\n"}},
      // Its colour is wrong, and that is all: no line of it is taken for no command.
      {"a colour written with #",
       {kShort, folder.script("hashed",
                              std::string(kGreeting) +
                                  "while read m rest; do\n"
                                  "  [ \"$m\" = Initialize ] && printf 'Name HASH\\nColour #FF8800 "
                                  "#202020\\n'\n"
                                  "  [ \"$m\" = ExitRobot ] && exit 0\n"
                                  "done\n"
                                  "exit 0\n")},
       0,
       {"warning  its colour \"#FF8800 #202020\" is not six hexadecimal digits",
        "it passes, 1 warning\n"}},
      {"leaves a process behind",
       {kShort, folder.script("leaver", std::string(kGreeting) +
                                            "while read m rest; do\n"
                                            "  [ \"$m\" = Initialize ] && echo 'Name LEAVE'\n"
                                            "  [ \"$m\" = ExitRobot ] && exit 0\n"
                                            "done\n"
                                            "setsid sleep 30.25 &\n")},
       0,
       {"warning  it left processes running after it exited"}},
      // The one thing the check times: its exit on ExitRobot, within 10 s.
      {"asleep after ExitRobot",
       {kShort, folder.script("sleeper", std::string(kGreeting) +
                                             "while read m rest; do\n"
                                             "  [ \"$m\" = Initialize ] && echo 'Name SLEEP'\n"
                                             "  [ \"$m\" = ExitRobot ] && sleep 12.5 && exit 0\n"
                                             "done\n")},
       1,
       {"FAILED   it did not exit within 10 s of ExitRobot"},
       {"ok       it exited on ExitRobot"}},
      {"deaf to ExitRobot",
       {kShort, folder.script("deaf", std::string(kGreeting) +
                                          "while read m rest; do\n"
                                          "  [ \"$m\" = Initialize ] && echo 'Name DEAF'\n"
                                          "done\n")},
       1,
       {"FAILED   it did not exit on ExitRobot, only when its input ended"},
       {"ok       it exited on ExitRobot"}},
      {"not there",
       {folder.path() + "/absent"},
       1,
       {"FAILED   " + folder.path() + "/absent does not exist\n"}},
  };
  setenv("PYTHONUNBUFFERED", "1", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.robot.begin(), c.robot.end());
    EXPECT_EQ(runSparring(folder.path(), args), c.status) << readFile(folder.path() + "/stdout");
    std::string said = readFile(folder.path() + "/stdout");
    for (const std::string& told : c.told) {
      EXPECT_NE(said.find(told), std::string::npos) << told << " in\n" << said;
    }
    for (const std::string& untold : c.untold) {
      EXPECT_EQ(said.find(untold), std::string::npos) << untold << " in\n" << said;
    }
    // Each finding names the section that explains it once.
    for (size_t at = 0, end; at < said.size(); at = end + 1) {
      end = std::min(said.find('\n', at), said.size());
      std::string line = said.substr(at, end - at);
      size_t first = line.find("(README: ");
      EXPECT_TRUE(first == std::string::npos ||
                  line.find("(README: ", first + 1) == std::string::npos)
          << line;
    }
  }
  unsetenv("PYTHONUNBUFFERED");
  EXPECT_FALSE(testing::stillRunning("sleep 30.25")) << "the check left what the robot left";
}

}  // namespace
}  // namespace sparring

namespace sparring {
namespace {

TEST(Check, KeepsItsBattlesAndSaysHowToPlayThemAgain) {
  ScriptFolder folder;
  std::string robot = std::string(SPARRING_SOURCE_DIR) + "/../examples/first_robot.py";
  std::string kept = folder.path() + "/kept";
  ASSERT_EQ(
      runSparring(folder.path(), {"check", "--ticks", "60", "--seed", "4", "--out", kept, robot}),
      0)
      << readFile(folder.path() + "/stdout");
  std::string said = readFile(folder.path() + "/stdout");
  std::string alone = said.substr(said.find("its battle, played alone: sparring ") + 35);
  alone = alone.substr(0, alone.find('\n'));
  EXPECT_NE(alone.find("--seed 4 --games 2 --ticks 60"), std::string::npos) << said;
  for (const char* run : {"/battle", "/again"}) {
    EXPECT_NE(readFile(kept + run + "/transcript.txt"), "") << run;
  }
  // The command plays the same battle byte for byte.
  std::vector<std::string> words;
  std::string error;
  ASSERT_TRUE(splitWords(alone, &words, &error)) << error;
  words.insert(words.begin(), {"--out", folder.path() + "/alone"});
  ASSERT_EQ(runSparring(folder.path(), words), 0) << readFile(folder.path() + "/stderr");
  EXPECT_EQ(testing::withoutThinkTimes(readFile(folder.path() + "/alone/result.json")),
            testing::withoutThinkTimes(readFile(kept + "/battle/result.json")));
  EXPECT_EQ(readFile(folder.path() + "/alone/transcript.txt").size(),
            readFile(kept + "/battle/transcript.txt").size());
}

/// The check's host over scripted robots: its battles and each probe are
/// played by a robot made anew by `make`, beside a polite partner.
CheckHost scriptedCheckHost(const std::function<testing::ScriptedRobot()>& make) {
  CheckHost host;
  host.battle = [make](const BattleConfig& config) {
    std::vector<testing::ScriptedRobot> robots = {make()};
    for (size_t i = 1; i < config.robots.size(); ++i) robots.push_back({testing::politeRobot("P")});
    return playBattle(config, testing::scriptedHost(&robots), [](int, int) {});
  };
  host.probe = [make](const RobotCommand&, const std::function<void(const BattleHost&)>& use) {
    std::vector<testing::ScriptedRobot> robot = {make()};
    use(testing::scriptedHost(&robot));
  };
  return host;
}

bool findingSays(const CheckReport& report, const std::string& words) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [&](const Finding& f) { return f.text.find(words) != std::string::npos; });
}

/// The check's probes judge what their robot does, wherever it runs: here
/// scripted robots, with no process and no clock. One that exits on
/// ExitRobot and when its input ends passes; one that exits only when its
/// input ends, one that never ends, one that holds its lines back until it
/// exits and one that leaves processes behind are each told so.
TEST(Check, ItsProbesJudgeWhatTheRobotDoes) {
  using testing::ScriptedAnswer;
  using testing::ScriptedRobot;
  auto polite = [] { return ScriptedRobot{testing::politeRobot("R")}; };
  auto deafToExit = [] {
    testing::Script polite = testing::politeRobot("R");
    return ScriptedRobot{[polite](const std::vector<std::string>& lines) {
      if (!lines.empty() && lines[0] == "ExitRobot") {
        return ScriptedAnswer{.exit = ExitOutcome::Stuck};
      }
      return polite(lines);
    }};
  };
  struct Case {
    const char* name;
    std::function<ScriptedRobot()> make;
    std::vector<const char*> said;
    bool passes;
  };
  const Case cases[] = {
      {"polite",
       polite,
       {"it exited on ExitRobot, with status 0", "it exited when its input ended, with status 0",
        "it left no process behind"},
       true},
      {"deaf to ExitRobot",
       deafToExit,
       {"it did not exit on ExitRobot, only when its input ended"},
       false},
      {"never ends",
       [deafToExit] {
         ScriptedRobot robot = deafToExit();
         robot.livesOnAfterInput = true;
         return robot;
       },
       {"it did not exit within 10 s of ExitRobot",
        "it did not exit within 10 s of its input "
        "ending"},
       false},
      {"buffered",
       [] {
         ScriptedRobot robot{[](const std::vector<std::string>&) { return ScriptedAnswer{}; }};
         robot.atEndOfInput = {"RobotOption 3 0", "RobotOption 1 2", "Name R"};
         return robot;
       },
       {"its output is buffered: nothing it wrote arrived while it waited for input"},
       false},
      {"leaves processes",
       [polite] {
         ScriptedRobot robot = polite();
         robot.leavesProcesses = true;
         return robot;
       },
       {"it left processes running after it exited"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckSettings settings;
    settings.ticks = 20;
    CheckReport report = checkRobot(RobotCommand("/bin/true"), RobotCommand("/bin/true"), settings,
                                    scriptedCheckHost(c.make));
    for (const char* words : c.said) {
      EXPECT_TRUE(findingSays(report, words)) << words << "\n" << formatCheck("robot", report);
    }
    EXPECT_EQ(report.passed(), c.passes) << formatCheck("robot", report);
  }
}

}  // namespace
}  // namespace sparring
