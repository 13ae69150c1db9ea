// The arena host as a user runs it: the sparring program itself, its exit
// status, its files, signals, a loaded machine and an ordinary user.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/host/cpus.h"
#include "sparring/process/containment.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::goneWithin;
using testing::kTestRobots;
using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;
using testing::startSparring;
using testing::stillRunning;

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
      // Folders that are not there yet are made.
      {{"--ticks", "20", "--out", folder.path() + "/runs/deeper/b1", VORMAK_BINARY}, 0},
      {{"league", "--seeds", "1-1", "--ticks", "20", "--out", folder.path() + "/leagues/a/l1",
        VORMAK_BINARY},
       0},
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
  EXPECT_NE(
      readFile(folder.path() + "/stderr").find("sparring: robot 1 (" + crash + "): it ended early"),
      std::string::npos);
  EXPECT_NE(readFile(out + "/summary.txt").find("VORMAK"), std::string::npos);
  EXPECT_EQ(readFile(out + "/battle.svg").rfind("<svg", 0), 0u);
}

/// A slip on the command line is answered with what was meant, exit 2,
/// before anything is played or written: an option a letter off, another
/// command's option, a command's name a letter off, a CPU that is not ours.
TEST(SparringProcess, ASlipOnTheCommandLineSaysWhatWasMeant) {
  ScriptFolder folder;
  std::string out = folder.path() + "/out";
  std::string notOurs = std::to_string(usableCpus().back() + 1);
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"--tick", "100", VORMAK_BINARY},
       "sparring: --tick is no option of sparring; did you mean --ticks?"},
      {{"--seeds", "5", VORMAK_BINARY},
       "sparring: --seeds is no option of sparring; did you mean --seed?"},
      {{"chek", VORMAK_BINARY},
       "sparring: chek is no command, nor a robot that is there; did you mean sparring check?"},
      {{"--cpu", notOurs, VORMAK_BINARY},
       "sparring: --cpu " + notOurs + ": sparring may run on CPU"},
      {{"league", "--seeds", "1-2", "--cpu", notOurs, VORMAK_BINARY},
       "sparring: --cpu " + notOurs + ": sparring may run on CPU"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end() - 1, {"--out", out});
    SCOPED_TRACE(c.said);
    EXPECT_EQ(runSparring(folder.path(), arguments), 2);
    std::string said = readFile(folder.path() + "/stderr");
    EXPECT_EQ(said.substr(0, c.said.size()), c.said) << said;
    EXPECT_NE(said.find("--help tells the options"), std::string::npos) << said;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
  }
}

/// A robot given as a command gets its words and its folder exactly as
/// given, with no shell between: a blank, a quote and a $ arrive as they
/// are. Its label is what the summary and the league's table call it, and
/// result.json keeps how it was started.
TEST(SparringProcess, ARobotGivenAsACommandGetsItsWordsAndFolderExactly) {
  ScriptFolder folder;
  std::string here = folder.path() + "/in here", out = folder.path() + "/out";
  ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
  std::string robot =
      folder.script("talk",
                    "printf '%s\\n' \"$@\" >&2\npwd >&2\n"
                    "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\necho 'Name TALK'\n"
                    "while read m rest; do [ \"$m\" = ExitRobot ] && exit 0; done\n");
  std::vector<std::string> described = {"--robot",
                                        "cmd=sh",
                                        "args=" + robot + " 'a b' \"it's\" '$HOME'",
                                        "dir=" + here,
                                        "label=mine, the long one",
                                        "ro=" + folder.path()};
  std::vector<std::string> args = {"--ticks", "5", "--out", out};
  args.insert(args.end(), described.begin(), described.end());
  args.push_back(VORMAK_BINARY);
  ASSERT_EQ(runSparring(folder.path(), args), 0) << readFile(folder.path() + "/stderr");
  EXPECT_EQ(readFile(out + "/robot-1.stderr.txt"), "a b\nit's\n$HOME\n" + here + "\n");
  std::string result = readFile(out + "/result.json");
  EXPECT_NE(result.find("\"program\": \"sh\", \"args\": [\"" + robot +
                        "\", \"a b\", \"it's\", \"$HOME\"], \"dir\": \"" + here +
                        "\", \"label\": \"mine, the long one\""),
            std::string::npos)
      << result;
  // The summary shows each robot whole: its name and label, its command
  // as a shell would read it back.
  std::string summary = readFile(out + "/summary.txt");
  EXPECT_NE(summary.find("  1  mine, the long one (TALK)     0 "), std::string::npos) << summary;
  EXPECT_NE(summary.find("  sh " + robot + " 'a b' 'it'\\''s' '$HOME'\n"), std::string::npos)
      << summary;

  std::vector<std::string> league = {
      "league", "--seeds", "1-2", "--ticks", "5", "--out", folder.path() + "/league"};
  league.insert(league.end(), described.begin(), described.end());
  league.insert(league.end(),
                {"--robot", "cmd=" + std::string(VORMAK_BINARY), "label=old", VORMAK_BINARY});
  ASSERT_EQ(runSparring(folder.path(), league), 0) << readFile(folder.path() + "/stderr");
  std::string table = readFile(folder.path() + "/league/league.txt");
  for (const char* name : {"  mine, the long one (TALK)  ", "  old (VORMAK)  ", "  VORMAK  "}) {
    EXPECT_NE(table.find(name), std::string::npos) << name << " in\n" << table;
  }
}

/// A robot that is not there to be run is named as what it is, and
/// nothing is written; one that is there but cannot be started in any
/// battle of a league fails the league.
TEST(SparringProcess, ARobotThatCannotBeRunIsNamedAsWhatItIs) {
  ScriptFolder folder;
  std::string plain = folder.path() + "/plain.py", junk = folder.path() + "/junk";
  ASSERT_TRUE(writeWhole(plain, "print('RobotOption 3 0')\n"));
  ASSERT_TRUE(writeWhole(junk, std::string("\x7f\x01\x02 not a program", 18)));
  chmod(junk.c_str(), 0755);
  std::string source = folder.path() + "/robot.cpp", script = folder.path() + "/robot.js";
  ASSERT_TRUE(writeWhole(source, "int main() {}\n"));
  ASSERT_TRUE(writeWhole(script, "console.log('RobotOption 3 0')\n"));
  const struct {
    std::vector<std::string> robot;
    std::string told;
  } cases[] = {
      {{folder.path()}, folder.path() + " is a directory, not a program"},
      {{folder.path() + "/absent"}, folder.path() + "/absent does not exist"},
      {{plain},
       plain + " is not executable (chmod +x " + plain +
           ", or give its interpreter: --robot cmd=python3 args=" + plain + ")"},
      {{script}, "or give its interpreter: --robot cmd=node args=" + script + ")"},
      {{source}, source + " is not executable (it is a source file: compile it first"},
      {{"--robot", "cmd=no-such-program-here"}, "no-such-program-here is not found on PATH"},
      {{"--robot", "cmd=sh", "dir=" + folder.path() + "/absent"},
       "its folder " + folder.path() + "/absent is not a folder that exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    for (bool inLeague : {false, true}) {
      std::string out = folder.path() + "/out";
      std::vector<std::string> args = {"--out", out};
      if (inLeague) args.insert(args.begin(), {"league", "--seeds", "1-2"});
      args.push_back(VORMAK_BINARY);
      args.insert(args.end(), c.robot.begin(), c.robot.end());
      EXPECT_EQ(runSparring(folder.path(), args), 1);
      EXPECT_NE(readFile(folder.path() + "/stderr").find("sparring: robot 2 ("), std::string::npos);
      EXPECT_NE(readFile(folder.path() + "/stderr").find(c.told), std::string::npos)
          << readFile(folder.path() + "/stderr");
      EXPECT_NE(access(out.c_str(), F_OK), 0) << "something was written";
    }
  }
  std::string out = folder.path() + "/league";
  EXPECT_EQ(
      runSparring(folder.path(), {"league", "--seeds", "1-3", "--out", out, VORMAK_BINARY, junk}),
      1);
  EXPECT_NE(readFile(folder.path() + "/stderr")
                .find("sparring: robot 2 (" + junk +
                      ") could not be started in any of its 3 battles: cannot run " + junk +
                      ": Exec format error"),
            std::string::npos)
      << readFile(folder.path() + "/stderr");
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
    // Each wrapper's box shows it the folder of what it runs.
    std::vector<std::string> wrapped = {"--robot", "cmd=" + vormak,
                                        "ro=" + testing::parentOf(VORMAK_BINARY)};
    std::vector<std::string> args = {"--games", "100000", "--ticks", "100000", "--out", out};
    for (int i = 0; i < 2; ++i) args.insert(args.end(), wrapped.begin(), wrapped.end());
    args.insert(args.end(), {"--robot", "cmd=" + bash, std::string("ro=") + kTestRobots});
    pid_t pid = startSparring(folder.path(), args);
    // The wrapper run as a program (sparring's own words hold its path only
    // inside "cmd="): the battle has begun, however slow the machine.
    std::string running = std::string(1, '\0') + folder.path() + "/bash";
    for (int i = 0; i < 6000 && !testing::stillRunning(running); ++i) usleep(10000);
    ASSERT_TRUE(testing::stillRunning(running)) << readFile(folder.path() + "/stderr");
    usleep(300000);
    kill(pid, signal);
    int wait = -1;
    waitpid(pid, &wait, 0);
    EXPECT_TRUE(WIFEXITED(wait));
    EXPECT_EQ(WEXITSTATUS(wait), status);
    EXPECT_FALSE(testing::stillRunning(folder.path())) << "a robot was left running";
    std::string transcript = readFile(out + "/transcript.txt");
    std::string last = "== stopped: interrupted by signal " + std::to_string(signal) + "\n";
    ASSERT_GE(transcript.size(), last.size())
        << transcript << readFile(out + "/summary.txt") << readFile(folder.path() + "/stderr");
    EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last);
    EXPECT_NE(readFile(out + "/result.json").find("\"stopped\": \"interrupted by signal"),
              std::string::npos);
  }
}

/// A stop at the first moment there is a battle or league to stop (the
/// process that plays it has just been made, and is still looking at its
/// robots) is heard: the battle writes what it has and says so, the league
/// says how far it got. It is never the silent end of that process.
TEST(SparringProcess, AStopAtTheFirstMomentOfABattleIsHeard) {
  for (bool league : {false, true}) {
    for (int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(league ? "league, " : "battle, ") + strsignal(signal));
      ScriptFolder folder;
      std::string out = folder.path() + "/out";
      std::vector<std::string> args = {"--out", out, VORMAK_BINARY, VORMAK_BINARY};
      if (league) args.insert(args.begin(), {"league", "--seeds", "1-4"});
      pid_t pid = startSparring(folder.path(), args);
      while (childrenOf(pid).empty() && waitpid(pid, nullptr, WNOHANG) == 0) {
      }
      kill(pid, signal);
      int wait = -1;
      waitpid(pid, &wait, 0);
      std::string said = readFile(folder.path() + "/stderr");
      EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 128 + signal) << said;
      std::string expected = league ? "sparring: the league was stopped after "
                                    : "sparring: interrupted by signal " + std::to_string(signal) +
                                          "; the results so far are in " + out;
      EXPECT_NE(said.find(expected), std::string::npos) << said;
      if (!league) {
        EXPECT_NE(readFile(out + "/result.json").find("\"stopped\": \"interrupted by signal"),
                  std::string::npos);
      }
    }
  }
}

/// A stop while a robot takes its leave after ExitRobot, and sleeps on
/// instead: sparring does not wait for it, kills it, and says it was
/// stopped, not that the robot did wrong. (Unboxed, so that the robot can
/// tell the test where it is with a file.)
TEST(SparringProcess, AStopWhileARobotTakesItsLeave) {
  ScriptFolder folder;
  std::string leaving = folder.path() + "/leaving", out = folder.path() + "/out";
  std::string lingerer =
      folder.script("lingerer",
                    "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\necho 'Name LINGER'\n"
                    "trap '' TERM\nwhile read line; do :; done\ntouch " +
                        leaving + "\nexec sleep 97.5\n");
  pid_t pid = startSparring(folder.path(), {"--no-box", "--ticks", "20", "--backstop-ms", "200000",
                                            "--out", out, lingerer, VORMAK_BINARY});
  for (int i = 0; i < 12000 && access(leaving.c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access(leaving.c_str(), F_OK), 0) << readFile(folder.path() + "/stderr");
  kill(pid, SIGTERM);
  int status = -1;
  for (int i = 0; i < 6000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (status == -1) {  // not ended within a minute: it waits for the robot
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the stop waited for the robot to leave";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143);
  std::string said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("sparring: interrupted by signal 15; the results so far are in " + out),
            std::string::npos)
      << said;
  std::string result = readFile(out + "/result.json");
  EXPECT_NE(result.find("\"stopped\": \"interrupted by signal 15\""), std::string::npos) << result;
  EXPECT_EQ(result.find("\"problem\": \"it did not exit"), std::string::npos) << result;
  EXPECT_FALSE(testing::stillRunning("sleep 97.5"));
}

/// Killed outright, sparring cannot clean up; its robots go with it all
/// the same.
TEST(SparringProcess, KilledOutrightItLeavesNoRobotRunning) {
  ScriptFolder folder;
  std::string spinner =
      folder.script("spinner",
                    "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\necho 'Name SPIN'\n"
                    "while :; do :; done\n");
  pid_t pid = startSparring(folder.path(), {"--deadline-ms", "60000", "--out",
                                            folder.path() + "/out", spinner, VORMAK_BINARY});
  for (int i = 0; i < 12000 && !testing::stillRunning(spinner); ++i) usleep(10000);
  ASSERT_TRUE(testing::stillRunning(spinner));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 12000 && !gone; ++i) {
    gone = !testing::stillRunning(spinner);
    usleep(10000);
  }
  EXPECT_TRUE(gone) << "the robot outlived sparring";
}

/// A robot that starts processes in sessions of their own, one still its
/// child and one orphaned at once, and one in its own process group, waits
/// until they have run, and then plays, or leaves early.
/// One that leaves early crashes once it is sent Initialize; the one
/// orphaned at once, which nothing tells from another robot's, it leaves
/// only when it plays on.
std::string leaver(ScriptFolder* folder, bool leavesEarly) {
  std::string left = folder->path() + "/left";
  return folder->script(
      leavesEarly ? "leaves-early" : "leaver",
      "setsid sh -c 'touch " + left + "-child; sleep 300; : " + left + "' &\n" + "sh -c 'touch " +
          left + "-plain; sleep 300; : " + left + "' &\n" +
          (leavesEarly
               ? ""
               : "( setsid sh -c 'touch " + left + "-orphan; sleep 300; : " + left + "' & )\n") +
          // Until they have run, busy (so not taken for an answer's wait): a
          // battle over before they were given a CPU would prove nothing.
          "until [ -e " + left + "-child ] && [ -e " + left + "-plain ]" +
          (leavesEarly ? "" : " && [ -e " + left + "-orphan ]") +
          "; do :; done\n"
          "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n" +
          (leavesEarly ? std::string("kill -SEGV $$\n")
                       : "echo 'Name LEAVER'\n"
                         "while read m rest; do [ \"$m\" = ExitRobot ] && exit 0; done\n"));
}

/// Whatever a robot starts, in its own session or orphaned, ends with it:
/// when the battle ends, when the robot is taken out, in a league, and when
/// sparring, or the process of it that plays, is killed outright, or the
/// whole process group sparring was started in, as `timeout -s KILL` does.
/// Unboxed, where nothing but sparring ends what a robot started (and the
/// robot can tell the test with files what it has started); a box's end is
/// the Box tests'.
TEST(SparringProcess, NothingARobotStartedOutlivesIt) {
  enum class End { Played, TakenOut, League, KilledOutright, PlayerKilled, GroupKilled, Timeout };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"played to its end", End::Played},
               {"taken out", End::TakenOut},
               {"in a league", End::League},
               {"sparring killed outright", End::KilledOutright},
               {"its player killed outright", End::PlayerKilled},
               {"its process group killed outright", End::GroupKilled},
               {"timeout -s KILL", End::Timeout}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptFolder folder;
    std::string out = folder.path() + "/out", left = folder.path() + "/left";
    if (c.end == End::Played || c.end == End::League) {
      std::vector<std::string> args = {
          "--no-box", "--ticks", "50", "--out", out, leaver(&folder, false), VORMAK_BINARY};
      if (c.end == End::League) args.insert(args.begin(), {"league", "--seeds", "1-2"});
      EXPECT_EQ(runSparring(folder.path(), args), 0) << readFile(folder.path() + "/stderr");
      EXPECT_TRUE(goneWithin(left, 0)) << "what the robot started outlived the battle";
      EXPECT_EQ(access((left + "-child").c_str(), F_OK), 0) << "the robot started nothing";
      EXPECT_EQ(access((left + "-orphan").c_str(), F_OK), 0) << "the robot started nothing";
      continue;
    }
    bool early = c.end == End::TakenOut;
    // Beside two robots that never shoot, the battle goes on for long.
    std::string wanderer = std::string(kTestRobots) + "/wanderer.py";
    std::vector<std::string> through;
    if (c.end == End::GroupKilled) through = {"/usr/bin/setsid"};  // a group of its own
    if (c.end == End::Timeout) through = {"/usr/bin/timeout", "-s", "KILL", "600"};
    pid_t pid = startSparring(
        folder.path(),
        {"--no-box", "--ticks", "100000", "--out", out, leaver(&folder, early), wanderer, wanderer},
        through);
    if (early) {
      for (int i = 0; i < 12000 && access((left + "-child").c_str(), F_OK) != 0; ++i) usleep(10000);
      EXPECT_EQ(access((left + "-child").c_str(), F_OK), 0) << "the robot started nothing";
      EXPECT_TRUE(goneWithin(left, 120)) << "what the robot started outlived it";
      EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0)
          << "the battle should still be going\n"
          << readFile(out + "/summary.txt") << readFile(folder.path() + "/stderr");
      kill(pid, SIGTERM);
    } else {
      // Both marker files made: what wrote them is past its exec, so /proc
      // shows its command line (one in the middle of an exec shows none).
      for (int i = 0; i < 12000 && (access((left + "-child").c_str(), F_OK) != 0 ||
                                    access((left + "-plain").c_str(), F_OK) != 0 ||
                                    access((left + "-orphan").c_str(), F_OK) != 0);
           ++i)
        usleep(10000);
      ASSERT_TRUE(stillRunning(left));
      if (c.end == End::GroupKilled) {
        kill(-pid, SIGKILL);
      } else if (c.end == End::Timeout) {
        kill(pid, SIGALRM);  // what timeout takes for its time being up
      } else {
        std::vector<pid_t> player = childrenOf(pid);
        ASSERT_EQ(player.size(), 1u) << "sparring plays in a process of its own";
        kill(c.end == End::KilledOutright ? pid : player[0], SIGKILL);
      }
    }
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(goneWithin(folder.path(), 120)) << "a process was left running";
  }
}

/// A robot that starts a process for every line it reads makes the
/// lockstep list its processes anew every round; what a list opened on
/// /proc is closed with it, so a battle of thousands of rounds plays the
/// same within 96 descriptors (it needs some 60, each robot's box adding
/// its init) as without a limit.
TEST(SparringProcess, DescriptorsStayFewOverALongBattle) {
  ScriptFolder folder;
  std::string forker = folder.script("forker",
                                     "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n"
                                     "while read m rest; do\n"
                                     "  /bin/true\n"
                                     "  case \"$m\" in\n"
                                     "    ExitRobot) exit 0 ;;\n"
                                     "    Initialize) echo 'Name FORKER' ;;\n"
                                     "    GameStarts) echo 'Accelerate 0.5' ;;\n"
                                     "  esac\n"
                                     "done\n");
  std::vector<std::string> args = {
      "--games", "6", "--ticks", "300", VORMAK_BINARY, std::string(kTestRobots) + "/threaded.py",
      forker};
  auto play = [&](const std::string& name, const std::vector<std::string>& through) {
    std::vector<std::string> all = {"--out", folder.path() + "/" + name};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(runSparring(folder.path(), all, through), 0) << readFile(folder.path() + "/stderr");
    EXPECT_EQ(readFile(folder.path() + "/" + name + "/result.json").find("\"problem\": \""),
              std::string::npos)
        << name;
    return readFile(folder.path() + "/" + name + "/transcript.txt");
  };
  std::string free = play("free", {});
  ASSERT_GT(std::count(free.begin(), free.end(), '\n'), 3000);
  std::string limited = play("limited", {"/bin/sh", "-c", "ulimit -n 96 && exec \"$0\" \"$@\""});
  EXPECT_TRUE(limited == free) << "the battle differs within 96 descriptors";
}

/// Given too few descriptors to watch its robots with, sparring never
/// takes one for waiting, nor blames it: at the backstop the battle ends
/// as its own failure, said plainly, with no results written, and nothing
/// is left running.
TEST(SparringProcess, TooFewDescriptorsToWatchWithEndTheBattleAsOurFailure) {
  ScriptFolder folder;
  std::string robot = folder.wrapper("plain", std::string(kTestRobots) + "/plain.py");
  std::string out = folder.path() + "/out";
  EXPECT_EQ(
      runSparring(folder.path(),
                  {"--ticks", "50", "--backstop-ms", "2000", "--out", out, VORMAK_BINARY, robot},
                  {"/bin/sh", "-c", "ulimit -n 20 && exec \"$0\" \"$@\""}),
      1);
  std::string said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("sparring: too few file descriptors to watch robot "), std::string::npos)
      << said;
  EXPECT_NE(said.find("(the limit, ulimit -n, is 20): raise it\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("robot 2 ("), std::string::npos) << "a robot was blamed: " << said;
  EXPECT_EQ(readFile(out + "/result.json"), "");
  EXPECT_TRUE(testing::goneWithin(folder.path() + "/plain", 10)) << "a robot was left running";
}

TEST(SparringProcess, EveryWayOfEndingIsSeenInTheTickItEndedIn) {
  // A robot that ends of itself, in any runtime, boxed or not, is told of
  // in the tick it ended in, never taken for one that hangs: an ended
  // robot with input left in its pipe looks as if it were still reading it.
  ScriptFolder folder;
  const struct {
    const char* robot;
    const char* how;
    const char* said;
  } endings[] = {
      {"ender.sh", "exit", "it exited with status 3"},
      {"ender.sh", "signal", "it was killed by signal 11 (Segmentation fault)"},
      {"ender.sh", "close", "it exited with status 4"},
      {"ender.sh", "exec", "it exited with status 127"},
      {"ender.py", "exit", "it exited with status 3"},
      {"ender.py", "signal", "it was killed by signal 11 (Segmentation fault)"},
      {"ender.py", "close", "it exited with status 4"},
      {"ender.js", "exit", "it exited with status 3"},
      {"ender.js", "signal", "it was killed by signal 11 (Segmentation fault)"},
      {"ender.js", "close", "it exited with status 4"},
  };
  int played = 0;
  for (const auto& ending : endings) {
    for (bool boxed : {true, false}) {
      SCOPED_TRACE(std::string(ending.robot) + " " + ending.how + (boxed ? " boxed" : " unboxed"));
      std::string out = folder.path() + "/out-" + std::to_string(played++);
      std::vector<std::string> words = {"--ticks",
                                        "30",
                                        "--out",
                                        out,
                                        "@still",
                                        "--robot",
                                        std::string("cmd=") + kTestRobots + "/" + ending.robot,
                                        std::string("args=") + ending.how};
      if (!boxed) words.insert(words.begin(), "--no-box");
      EXPECT_EQ(runSparring(folder.path(), words), 0);
      std::string result = readFile(out + "/result.json");
      EXPECT_NE(result.find(std::string("it ended early, in tick 11 of game 1: ") + ending.said),
                std::string::npos)
          << result;
      EXPECT_EQ(result.find("\"backstop\": true"), std::string::npos) << result;
    }
  }
  // A league's worker sees it so too, battle after battle.
  std::string league = folder.path() + "/league";
  EXPECT_EQ(
      runSparring(folder.path(), {"league", "--no-box", "--seeds", "1-3", "--jobs", "1", "--ticks",
                                  "30", "--out", league, "@still", "--robot",
                                  std::string("cmd=") + kTestRobots + "/ender.sh", "args=exit"}),
      0);
  std::string results = readFile(league + "/results.jsonl");
  size_t seen = 0;
  for (size_t at = 0; (at = results.find("in tick 11 of game 1: it exited with status 3", at)) !=
                      std::string::npos;
       ++at) {
    ++seen;
  }
  EXPECT_EQ(seen, 3u) << results;
  EXPECT_TRUE(goneWithin(folder.path(), 10)) << "a robot was left running";
}

/// What sparring writes to standard error when that is a terminal: run
/// with a pseudo-terminal there, and everything it wrote to it.
std::string onTerminal(std::vector<std::string> arguments) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pseudo-terminal";
  arguments.insert(arguments.begin(), testing::kSparring);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
  close(slave);
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(master, chunk, sizeof chunk)) > 0) text.append(chunk, got);
  waitpid(pid, nullptr, 0);
  close(master);
  return text;
}

/// On a terminal a battle tells its game and tick every 25 ticks and at
/// the last, and a league its battles done, their rate and the time left;
/// each line is written over the last and cleared at the end.
TEST(SparringProcess, ProgressOnATerminal) {
  ScriptFolder folder;
  std::string cleared = "\r" + std::string(60, ' ') + "\r";
  std::string expected;
  for (int game = 1; game <= 2; ++game) {
    for (int tick : {25, 50, 75, 90}) {
      expected += "\rgame " + std::to_string(game) + " of 2, tick " + std::to_string(tick) +
                  " of at most 90";
    }
  }
  // A robot alone plays every tick of every game.
  EXPECT_EQ(onTerminal({"--no-target", "--games", "2", "--ticks", "90", "--out",
                        folder.path() + "/battle", std::string(kTestRobots) + "/wanderer.py"}),
            expected + cleared);

  // Battles of about half a second, thinking (a sleep would look like a
  // wait): the time left is worth telling.
  std::string slow = folder.script(
      "slow",
      "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n"
      "/usr/bin/python3 -c 'import time\nend = time.time() + 0.4\n"
      "while time.time() < end: pass'\n"
      "echo 'Name SLOW'\nwhile read m rest; do [ \"$m\" = ExitRobot ] && exit 0; done\n");
  std::string league = onTerminal({"league", "--seeds", "1-4", "--jobs", "1", "--ticks", "20",
                                   "--out", folder.path() + "/league", slow});
  ASSERT_GE(league.size(), cleared.size());
  EXPECT_EQ(league.substr(league.size() - cleared.size()), cleared);
  int battles = 0;
  std::istringstream lines(league);
  for (std::string line; std::getline(lines, line, '\r');) {
    int done = 0, left = 0;
    double rate = 0;
    if (sscanf(line.c_str(), "%d of 4 battles, %lf a second, %d s left", &done, &rate, &left) !=
        3) {
      continue;
    }
    ++battles;
    SCOPED_TRACE(line);
    EXPECT_EQ(done, battles);
    EXPECT_GT(rate, 0.0);
    EXPECT_LT(rate, 3.0) << "each battle takes about half a second";
    // Rounded to a second, from a rate rounded to a tenth.
    EXPECT_LE(std::abs(left - (4 - battles) / rate), 0.55);
  }
  EXPECT_EQ(battles, 4) << league;
}

/// The same battle, byte for byte: on a quiet machine, with every core busy
/// with other work, and as an ordinary user, for robots in every language.
TEST(SparringProcess, TheSameBattleUnderLoadAndAsAnOrdinaryUser) {
  ScriptFolder folder;
  testing::PublicCopies copies = testing::copyForAnyone(folder);
  ASSERT_FALSE(copies.sparring.empty());
  chmod(folder.path().c_str(), 0777);
  std::string robots = copies.robots;
  // A robot of two threads that forbids tracing once it has started, as
  // vormak does: what sparring may read of it changes under its feet.
  // Regression: for an ordinary user it was then never seen waiting.
  std::string guarded = folder.script(
      "forbids-tracing",
      "exec /usr/bin/python3 -c 'import ctypes, queue, sys, threading\n"
      "lines = queue.Queue()\n"
      "threading.Thread(target=lambda: [lines.put(l) for l in sys.stdin], daemon=True).start()\n"
      "print(\"RobotOption 3 0\\nRobotOption 1 2\", flush=True)\n"
      "lines.get()\n"
      "ctypes.CDLL(None).prctl(4, 0, 0, 0, 0)\n"
      "print(\"Name GUARDED\", flush=True)\n"
      "while not lines.get().startswith(\"ExitRobot\"): print(\"Accelerate 0.2\", flush=True)'\n");
  std::vector<std::string> arguments = {"--games",
                                        "2",
                                        "--seed",
                                        "6",
                                        "--ticks",
                                        "300",
                                        copies.vormak,
                                        robots + "/plain.py",
                                        robots + "/asyncio_robot.py",
                                        robots + "/threaded.py",
                                        robots + "/robot.js",
                                        robots + "/robot.sh",
                                        guarded};
  auto play = [&](const std::string& name, const std::vector<std::string>& through = {}) {
    std::vector<std::string> command = through;
    command.insert(command.end(), {copies.sparring, "--out", folder.path() + "/" + name});
    command.insert(command.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(testing::runCommand(folder.path(), command), 0) << name;
    return readFile(folder.path() + "/" + name + "/transcript.txt");
  };
  std::string quiet = play("quiet");
  ASSERT_GT(quiet.size(), 10000u);

  std::string loaded;
  {
    testing::CpuHogs hogs;
    loaded = play("loaded");
  }
  EXPECT_TRUE(loaded == quiet) << "the battle differs on a loaded machine";

  if (geteuid() != 0) {
    GTEST_SKIP() << "already an ordinary user";
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become one";
  std::vector<std::string> words = testing::ordinaryUserWords();
  arguments.insert(arguments.begin(), words.begin(), words.end());
  std::string ordinary =
      play("ordinary", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_TRUE(ordinary == quiet) << "the battle differs for an ordinary user: "
                                 << readFile(folder.path() + "/stderr");
}

}  // namespace
}  // namespace sparring
