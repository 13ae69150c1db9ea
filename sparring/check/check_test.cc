// `sparring check` as a robot's author meets it: the first robot passes;
// a buffered robot, a nameless one, one that talks nonsense, logs, gives
// no colour or leaves processes behind is told what is wrong, in words
// that point at the README.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;

const char kGreeting[] = "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n";

TEST(Check, SaysPlainlyWhatIsWrongWithANewRobot) {
  ScriptFolder folder;
  std::string buffered = folder.path() + "/buffered.py";
  std::ofstream(buffered) << "import sys\n"
                             "print('RobotOption 3 0')\nprint('RobotOption 1 2')\n"
                             "for line in sys.stdin:\n"
                             "    if line.startswith('Initialize'): print('Name BUF')\n"
                             "    if line.startswith('ExitRobot'): break\n";
  const struct {
    const char* name;
    std::vector<std::string> robot;
    int status;
    std::vector<std::string> told;
  } cases[] = {
      {"the first robot",
       {std::string(SPARRING_SOURCE_DIR) + "/../examples/first_robot.py"},
       0,
       {"  ok       its name on Initialize 1: \"FIRST\"\n", "it left no process behind\n",
        "it passes\n"}},
      // Python buffers a pipe unless told otherwise.
      {"buffered",
       {"--robot", "cmd=env", "args=-u PYTHONUNBUFFERED python3 " + buffered},
       1,
       {"FAILED   its output is buffered", "python3 -u", "fflush(stdout)",
        "(README: Your first robot, Flushing)", "it fails: 2 failures\n"}},
      {"nameless",
       {folder.script("nameless", std::string(kGreeting) + "while read m; do\n"
                                                           "  [ \"$m\" = ExitRobot ] && exit 0\n"
                                                           "done\n")},
       1,
       {"FAILED   it gave no name on Initialize 1 (README: Your first robot)"}},
      {"chatty and colourless",
       {folder.script("chatty", std::string(kGreeting) +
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
       {folder.script("hashed",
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
       {folder.script("leaver", std::string(kGreeting) +
                                    "while read m rest; do\n"
                                    "  [ \"$m\" = Initialize ] && echo 'Name LEAVE'\n"
                                    "  [ \"$m\" = ExitRobot ] && exit 0\n"
                                    "done\n"
                                    "setsid sleep 30.25 &\n")},
       0,
       {"warning  it left processes running after it exited"}},
      {"not there",
       {folder.path() + "/absent"},
       1,
       {"FAILED   " + folder.path() + "/absent does not exist\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.robot.begin(), c.robot.end());
    EXPECT_EQ(runSparring(folder.path(), args), c.status) << readFile(folder.path() + "/stderr");
    std::string said = readFile(folder.path() + "/stdout");
    for (const std::string& told : c.told) {
      EXPECT_NE(said.find(told), std::string::npos) << told << " in\n" << said;
    }
    // Every line that is not plainly fine points at where the README explains it.
    size_t at = 0;
    while ((at = said.find("\n  warning  ", at)) != std::string::npos) {
      size_t end = said.find('\n', at + 1);
      EXPECT_NE(said.substr(at, end - at).find("(README: "), std::string::npos) << said;
      at = end;
    }
  }
  EXPECT_FALSE(testing::stillRunning("sleep 30.25")) << "the check left what the robot left";
}

}  // namespace
}  // namespace sparring
