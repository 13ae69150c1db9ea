// The arena host as a user runs it: the sparring program itself, its exit
// status, its files, signals, a loaded machine and an ordinary user.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::kTestRobots;
using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;
using testing::startSparring;

TEST(SparringProcess, ExitStatusSaysWhetherTheBattleWasPlayed) {
  ScriptFolder folder;
  std::string out = folder.path() + "/out";
  std::string crash = folder.script("crash", "printf 'RobotOption 3 0\\n'\nkill -SEGV $$\n");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"--ticks", "20", "--out", out, VORMAK_BINARY}, 0},
      {{"--ticks", "20", "--out", out, crash, VORMAK_BINARY}, 0},
      {{"--ticks", "20", "--strict", "--out", out, crash, VORMAK_BINARY}, 1},
      {{"--ticks", "20", "--strict", "--out", out, VORMAK_BINARY, VORMAK_BINARY}, 0},
      {{"--out", out, folder.path() + "/nothing-here"}, 1},
      {{"--out", "/proc/no/such/folder", VORMAK_BINARY}, 1},
      {{"--out", out}, 2},
      {{"--ticks", "0", VORMAK_BINARY}, 2},
      {{"--frobnicate", VORMAK_BINARY}, 2},
      {{"--out", out, "a", "b", "c", "d", "e", "f", "g", "h", "i"}, 2},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(runSparring(folder.path(), c.arguments), c.status)
        << readFile(folder.path() + "/stderr");
  }
  // The last played battle left its files, and said what went wrong.
  runSparring(folder.path(), {"--ticks", "20", "--out", out, crash, VORMAK_BINARY});
  std::string result = readFile(out + "/result.json");
  EXPECT_NE(result.find("\"problem\": \"it ended early, before the battle: it was killed by "
                        "signal 11 (Segmentation fault)\""),
            std::string::npos)
      << result;
  EXPECT_NE(result.find("\"name\": \"VORMAK\""), std::string::npos);
  EXPECT_NE(readFile(folder.path() + "/stderr").find("sparring: robot 1 (" + crash + "): it ended early"),
            std::string::npos);
  EXPECT_NE(readFile(out + "/summary.txt").find("VORMAK"), std::string::npos);
  EXPECT_EQ(readFile(out + "/battle.svg").rfind("<svg", 0), 0u);
}

/// A signal in the middle of a long battle ends every robot, leaves the
/// results of the ticks played, and exits as a shell expects.
TEST(SparringProcess, SignalsEndTheBattleAndEveryRobot) {
  for (auto [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(strsignal(signal));
    ScriptFolder folder;
    // Robots that a look at /proc tells from those of other tests.
    std::string vormak = folder.wrapper("vormak", VORMAK_BINARY), out = folder.path() + "/out";
    std::string bash = folder.wrapper("bash", std::string(kTestRobots) + "/robot.sh");
    pid_t pid = startSparring(folder.path(), {"--games", "100000", "--ticks", "100000", "--out",
                                              out, vormak, vormak, bash});
    usleep(1500000);
    ASSERT_TRUE(testing::stillRunning(folder.path() + "/bash")) << "the battle should still be going";
    kill(pid, signal);
    int wait = -1;
    waitpid(pid, &wait, 0);
    EXPECT_TRUE(WIFEXITED(wait));
    EXPECT_EQ(WEXITSTATUS(wait), status);
    EXPECT_FALSE(testing::stillRunning(folder.path())) << "a robot was left running";
    std::string transcript = readFile(out + "/transcript.txt");
    std::string last = "== stopped: interrupted by signal " + std::to_string(signal) + "\n";
    ASSERT_GE(transcript.size(), last.size());
    EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last);
    EXPECT_NE(readFile(out + "/result.json").find("\"stopped\": \"interrupted by signal"),
              std::string::npos);
  }
}

/// Killed outright, sparring cannot clean up; its robots go with it all
/// the same.
TEST(SparringProcess, KilledOutrightItLeavesNoRobotRunning) {
  ScriptFolder folder;
  std::string spinner = folder.script(
      "spinner", "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\necho 'Name SPIN'\n"
                 "while :; do :; done\n");
  pid_t pid = startSparring(folder.path(), {"--deadline-ms", "60000", "--out",
                                            folder.path() + "/out", spinner, VORMAK_BINARY});
  for (int i = 0; i < 200 && !testing::stillRunning(spinner); ++i) usleep(10000);
  ASSERT_TRUE(testing::stillRunning(spinner));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !testing::stillRunning(spinner);
    usleep(10000);
  }
  EXPECT_TRUE(gone) << "the robot outlived sparring";
}

/// The same battle, byte for byte: on a quiet machine, with every core busy
/// with other work, and as an ordinary user, for robots in every language.
TEST(SparringProcess, TheSameBattleUnderLoadAndAsAnOrdinaryUser) {
  ScriptFolder folder;
  chmod(folder.path().c_str(), 0777);
  std::string robots = kTestRobots;
  std::vector<std::string> arguments = {
      "--games", "2", "--seed", "6", "--ticks", "300", VORMAK_BINARY, robots + "/plain.py",
      robots + "/asyncio_robot.py", robots + "/threaded.py", robots + "/robot.js",
      robots + "/robot.sh"};
  auto play = [&](const std::string& name, const std::vector<std::string>& through = {}) {
    std::vector<std::string> all = {"--out", folder.path() + "/" + name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(runSparring(folder.path(), all, through), 0) << name;
    return readFile(folder.path() + "/" + name + "/transcript.txt");
  };
  std::string quiet = play("quiet");
  ASSERT_GT(quiet.size(), 10000u);

  std::vector<pid_t> hogs;
  for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN) + 1; ++i) {
    pid_t hog = fork();
    if (hog == 0) {
      volatile unsigned spin = 0;
      for (;;) spin = spin + 1u;
    }
    hogs.push_back(hog);
  }
  std::string loaded = play("loaded");
  for (pid_t hog : hogs) {
    kill(hog, SIGKILL);
    waitpid(hog, nullptr, 0);
  }
  EXPECT_TRUE(loaded == quiet) << "the battle differs on a loaded machine";

  if (geteuid() != 0) {
    GTEST_SKIP() << "already an ordinary user";
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become one";
  std::string ordinary =
      play("ordinary", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_TRUE(ordinary == quiet) << "the battle differs for an ordinary user: "
                                 << readFile(folder.path() + "/stderr");
}

}  // namespace
}  // namespace sparring
