// Battles played in process: the protocol as a server speaks it, the rules,
// robots in any language, and robots at fault.
#include "sparring/battle/battle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sparring/common/files.h"
#include "sparring/host/robot_link.h"
#include "sparring/records/report.h"
#include "sparring/test_support.h"
#include "testing/command_lines.h"

namespace sparring {
namespace {

using testing::battle;
using testing::contains;
using testing::kTestRobots;
using testing::linesOf;
using testing::ScriptFolder;
using testing::sentIn;

std::string g(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string transcriptOf(const BattleRecord& record) { return transcriptText(record); }

TEST(Battle, HandshakeAsTheServerSpeaksIt) {
  BattleRecord record = battle({VORMAK_BINARY}, 1, 3);
  ASSERT_GE(record.rounds.size(), 4u);
  ASSERT_EQ(record.rounds[0].exchanges.size(), 1u);
  EXPECT_TRUE(record.rounds[0].exchanges[0].sent.empty());
  EXPECT_EQ(record.rounds[0].exchanges[0].received,
            (std::vector<std::string>{"RobotOption 3 0", "RobotOption 1 2"}));
  EXPECT_EQ(record.rounds[1].exchanges[0].sent, "Initialize 1\n");
  EXPECT_EQ(record.rounds[1].exchanges[0].received,
            (std::vector<std::string>{"Name VORMAK", "Colour ABEEBB EE3050"}));
  EXPECT_EQ(linesOf(record.rounds[2].exchanges[0].sent)[0], "YourName VORMAK");
  EXPECT_EQ(linesOf(record.rounds[2].exchanges[0].sent)[1], "YourColour ABEEBB");
  EXPECT_EQ(roundHeading(record.rounds[3].id), "game 1");
  EXPECT_EQ(record.rounds[3].exchanges[0].sent, "GameStarts\n");
  EXPECT_EQ(record.rounds[3].exchanges[0].received, (std::vector<std::string>{"Accelerate 1"}));
  EXPECT_EQ(roundHeading(record.rounds.back().id), "farewell");
  EXPECT_EQ(record.rounds.back().exchanges[0].sent, "ExitRobot\n");
  ASSERT_EQ(record.robots.size(), 1u);
  EXPECT_EQ(record.robots[0].name, "VORMAK");
  EXPECT_EQ(record.ticksPlayed, 3);
  EXPECT_EQ(record.robots[0].problem, "");
  EXPECT_TRUE(WIFEXITED(record.robots[0].waitStatus) &&
              WEXITSTATUS(record.robots[0].waitStatus) == 0);
}

/// A whole battle against the target: only the robot's command lines come
/// back, it reacts to each tick's radar report as its rules say, and it
/// exits 0.
TEST(Battle, TheRobotFightsByItsRules) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BattleRecord record = battle({VORMAK_BINARY}, seed);
    EXPECT_EQ(record.robots[0].problem, "");
    EXPECT_GT(record.ticksPlayed, 20);
    int checked[5] = {};
    for (const Round& round : record.rounds) {
      for (const Exchange& exchange : round.exchanges) {
        for (const std::string& line : exchange.received) {
          bool options = line == "RobotOption 3 0" || line == "RobotOption 1 2";
          EXPECT_TRUE(options || vormak::testing::isCommandLine(line)) << line;
        }
      }
      if (round.id.phase != RoundId::Phase::Tick) continue;
      // The tick's first message is its radar report; the first step of the
      // tick sees that sighting first, so its lines come first.
      const Exchange& exchange = round.exchanges[0];
      char text[2][32];
      int code;
      ASSERT_EQ(sscanf(exchange.sent.c_str(), "Radar %31s %d %31s", text[0], &code, text[1]), 3);
      double distance = strtod(text[0], nullptr), angle = strtod(text[1], nullptr);
      std::vector<std::string> expected;
      if (code == 0 || (code == 4 && distance >= 4)) {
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
      ASSERT_GE(exchange.received.size(), expected.size()) << roundHeading(round.id);
      std::vector<std::string> first(exchange.received.begin(),
                                     exchange.received.begin() + expected.size());
      EXPECT_EQ(first, expected) << roundHeading(round.id) << ": " << linesOf(exchange.sent)[0];
      checked[code]++;
    }
    EXPECT_GT(checked[0] + checked[3] + checked[4], 10) << "too few reactions checked";
  }
}

/// Robots against robots, over the protocol: what they see of each other,
/// who is left, who died, and a second game with everyone placed anew.
TEST(Battle, VormakAgainstVormak) {
  for (uint64_t seed : {1, 2, 3, 4}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BattleRecord record = battle({VORMAK_BINARY, VORMAK_BINARY}, seed, 600, 2);
    ASSERT_EQ(record.games.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(record.robots[i].problem, "");
      EXPECT_TRUE(WIFEXITED(record.robots[i].waitStatus));
    }
    int robotInfos = 0, robotsLeft = 0, deaths = 0;
    for (const Round& round : record.rounds) {
      for (const Exchange& exchange : round.exchanges) {
        std::vector<std::string> sent = linesOf(exchange.sent);
        for (size_t k = 0; k < sent.size(); ++k) {
          int code = -1;
          if (sscanf(sent[k].c_str(), "Radar %*s %d", &code) == 1 && code == kRobotCode) {
            ASSERT_LT(k + 1, sent.size());
            EXPECT_EQ(sent[k + 1].rfind("RobotInfo ", 0), 0u) << "right after " << sent[k];
            robotInfos++;
          }
          if (sent[k].rfind("RobotsLeft ", 0) == 0) robotsLeft++;
          if (sent[k] == "Dead") deaths++;
        }
      }
    }
    EXPECT_GT(robotInfos, 0);
    int died = 0;
    for (const GameRecord& game : record.games) {
      for (int tick : game.deathTick) died += tick > 0;
      // Points follow the order of survival.
      for (int i = 0; i < 2; ++i) {
        int mine = game.deathTick[i], theirs = game.deathTick[1 - i];
        EXPECT_EQ(game.points[i], theirs > 0 && (mine < 0 || theirs < mine) ? 1 : 0);
      }
    }
    EXPECT_EQ(deaths, died) << "each death is told once, to the dead";
    EXPECT_GE(robotsLeft, 2 * 2) << "to both at the start of each game";
    for (int game : {1, 2}) {
      std::string start = "game " + std::to_string(game);
      EXPECT_EQ(sentIn(record, start, 0), (std::vector<std::string>{"GameStarts"}));
      EXPECT_EQ(sentIn(record, start + " end", 0).back(), "GameFinishes");
      EXPECT_EQ(sentIn(record, start + " end", 1).back(), "GameFinishes");
      EXPECT_TRUE(contains(sentIn(record, start + " tick 1", 1), "RobotsLeft 2"));
    }
    EXPECT_NE(sentIn(record, "game 1 tick 1", 0)[2], sentIn(record, "game 2 tick 1", 0)[2])
        << "the second game places the robots anew";
  }
}

TEST(Battle, SameSeedSameBattle) {
  std::ostringstream pictures[2];
  std::string transcripts[2];
  for (int run = 0; run < 2; ++run) {
    BattleRecord record = battle({VORMAK_BINARY, VORMAK_BINARY, VORMAK_BINARY}, 5, 300, 2);
    transcripts[run] = transcriptOf(record);
    writePicture(record, pictures[run]);
  }
  EXPECT_TRUE(transcripts[0] == transcripts[1]);
  EXPECT_EQ(pictures[0].str(), pictures[1].str());
  EXPECT_GT(transcripts[0].size(), 10000u);
}

/// Each of `robots` plays a battle alone with no problem, and all of them
/// at once with vormak the same way twice.
void playAloneAndTogether(const std::vector<std::string>& robots) {
  for (const std::string& program : robots) {
    SCOPED_TRACE(program);
    BattleRecord record = battle({program}, 3, 200, 1);
    EXPECT_EQ(record.robots[0].problem, "");
    EXPECT_GT(record.ticksPlayed, 10);
    EXPECT_EQ(record.robots[0].warnings, 0);
  }
  std::vector<RobotCommand> all = {VORMAK_BINARY};
  all.insert(all.end(), robots.begin(), robots.end());
  std::string transcripts[2];
  for (int run = 0; run < 2; ++run) {
    BattleRecord record = battle(all, 4, 300, 2);
    for (const RobotResult& robot : record.robots)
      EXPECT_EQ(robot.problem, "") << robot.command.program;
    transcripts[run] = transcriptOf(record);
  }
  EXPECT_TRUE(transcripts[0] == transcripts[1]) << "the battle differs from run to run";
}

/// Robots of our own that wait for input in every way there is: a plain
/// read, asyncio's epoll, a reader thread and a queue, Node.js's event
/// loop, bash's read builtin.
TEST(Battle, LockstepWithRobotsInAnyLanguage) {
  std::vector<std::string> robots;
  for (const char* robot :
       {"plain.py", "asyncio_robot.py", "threaded.py", "robot.js", "robot.sh"}) {
    robots.push_back(std::string(kTestRobots) + "/" + robot);
  }
  playAloneAndTogether(robots);
}

/// Robots on runtimes that keep timers of their own while they wait: the
/// Java robot (a reader thread and a LinkedBlockingQueue, behind a one-line
/// sh wrapper) with the virtual machine's default collector and with the
/// parallel one, a Python robot that thinks in a multiprocessing worker,
/// and Go. None is taken for waiting in the middle of an answer.
TEST(Battle, LockstepWithRuntimesThatKeepTimers) {
  playAloneAndTogether({testing::kJavaRobot, testing::kJavaParallelRobot,
                        std::string(kTestRobots) + "/multiprocess.py", testing::kGoRobot});
}

/// A robot asleep on a timer before its first line is still starting: a
/// wrapper that sleeps before it runs the robot, a robot that pauses before
/// it speaks. Both play the battle a robot without the pause plays.
TEST(Battle, ARobotThatSleepsBeforeItsFirstLineIsStillStarting) {
  ScriptFolder folder;
  std::string wrapper =
      folder.script("wrapper", std::string("sleep 0.3\nexec ") + VORMAK_BINARY + "\n");
  std::string pause = folder.script("pause",
                                    "exec /usr/bin/python3 -c 'import os, sys, time\n"
                                    "time.sleep(0.05)\n"
                                    "os.execv(sys.argv[1], sys.argv[1:])' " +
                                        std::string(VORMAK_BINARY) + "\n");
  std::string plain = transcriptOf(battle({VORMAK_BINARY}, 2, 100, 1));
  for (const std::string& path : {wrapper, pause}) {
    SCOPED_TRACE(path);
    RobotCommand robot(path);
    robot.readOnly.push_back(testing::parentOf(VORMAK_BINARY));  // what it runs, seen from its box
    BattleRecord record = battle({robot}, 2, 100, 1);
    EXPECT_EQ(record.robots[0].problem, "");
    EXPECT_TRUE(transcriptOf(record) == plain) << "it plays as vormak plays";
  }
}

const char* const kOptions = "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n";
const char* const kName = "read line\necho Name BAD\n";

/// Robots that misbehave as only processes can, each beside a healthy
/// vormak: the one at fault is taken out with a message that says what it
/// did, and the other plays on. (Each fault's cost in the protocol is
/// protocol_test's.)
TEST(Battle, OneRobotsFaultIsItsOwn) {
  ScriptFolder folder;
  // The backstop's clock decides only for a robot that neither runs nor
  // waits; for the others it is far enough for any load.
  const int kFar = 60000, kNear = 3000;
  const struct {
    std::string name, body, problem;
    int backstopMs;
  } cases[] = {
      {"crash", std::string(kOptions) + kName + "read line\nkill -SEGV $$\n",
       "it ended early, before the battle: it was killed by signal 11", kFar},
      {"quitter", "printf 'RobotOption 3 0\\n'\nexit 3\n",
       "it ended early, before the battle: it exited with status 3", kFar},
      // Asleep on a long timer with its input unread: it stalls, and is
      // charged the time as CPU time, with no backstop needed.
      {"sleeper", std::string(kOptions) + "exec sleep 31.5\n",
       "it did not answer before the battle within 300 ms of CPU time: it hangs", kFar},
      // Asleep on no timer, with nothing to wake it: only the clock can
      // end the wait.
      {"blocked",
       std::string(kOptions) +
           "exec /usr/bin/python3 -c 'import os\nr, w = os.pipe()\nos.read(r, 1)'\n",
       "it did not answer before the battle, and neither ran nor waited for input for 3000 ms "
       "of wall-clock time: it hangs, by the backstop's clock",
       kNear},
      {"spinner", std::string(kOptions) + kName + "read line\nwhile :; do :; done\n",
       "it did not answer before the battle within 300 ms of CPU time: it hangs", kFar},
      // Its input ended, a robot that held its lines back writes them as it
      // exits; one with nothing to say does not.
      {"buffered",
       "{ printf 'RobotOption 3 0\\nRobotOption 1 2\\n'; while read line; do :; done; } | "
       "dd bs=1M iflag=fullblock status=none\n",
       "it did not start with its option lines: they arrived only as its input ended, so its "
       "output is buffered",
       kFar},
      {"mute", "while read line; do :; done\n",
       "it did not start with its option lines: it wrote nothing before it waited for input, nor "
       "as its input ended",
       kFar},
      {"silenced", std::string(kOptions) + kName + "exec >&-\nwhile read line; do :; done\n",
       "it closed its standard output before the battle and lives on: it can never answer", kFar},
      {"flood", std::string(kOptions) + "read line\nexec yes\n",
       "it wrote more than 100000 lines before the battle: it floods", kFar},
      // Bytes with no line feed among them are no fewer for it.
      {"flood without lines", std::string(kOptions) + "read line\nexec cat /dev/zero\n",
       "it wrote more than 1048576 bytes before the battle: it floods", kFar},
      // Asleep on a timer after ExitRobot, it stalls its exit: the time is
      // charged as CPU time.
      {"lingerer",
       std::string(kOptions) + kName + "trap '' TERM\nwhile read line; do :; done\nsleep 31.6\n",
       "it did not exit after ExitRobot and was killed: it used more than 300 ms of CPU time",
       kFar},
      // Asleep after ExitRobot with no timer and nothing that could wake
      // it: it will never end, and is ended at once, whatever the clock.
      {"sleeping beauty",
       std::string(kOptions) + kName +
           "while read line; do :; done\n"
           "exec /usr/bin/python3 -c 'import threading; threading.Event().wait()'\n",
       "it did not exit after ExitRobot and was killed: it slept with nothing left to wake it",
       kFar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BattleRecord record =
        battle({folder.script(c.name, c.body), VORMAK_BINARY}, 1, 50, 2, 300, c.backstopMs);
    EXPECT_EQ(record.robots[0].problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(record.robots[0].backstop, c.backstopMs == kNear);
    EXPECT_EQ(record.robots[1].problem, "");
    EXPECT_TRUE(WIFEXITED(record.robots[1].waitStatus) &&
                WEXITSTATUS(record.robots[1].waitStatus) == 0);
    EXPECT_EQ(record.games.size(), 2u) << "the battle is played to its end";
    if (c.name != "lingerer" &&
        c.name != "sleeping beauty") {  // the others are out before the first tick
      EXPECT_EQ(record.robots[1].points, 2) << "it outlived the robot taken out, in each game";
      EXPECT_EQ(record.robots[0].points, 0);
    }
  }
  EXPECT_FALSE(testing::stillRunning("sleep 31.5"));
  EXPECT_FALSE(testing::stillRunning("sleep 31.6"));
  EXPECT_FALSE(testing::stillRunning(folder.path()));
  BattleRecord missing = battle({folder.path() + "/no-such-robot"});
  EXPECT_FALSE(missing.playable);
  EXPECT_NE(missing.robots[0].problem.find("cannot run"), std::string::npos);
  // A script that is there, whose interpreter is not: the interpreter is named.
  std::string orphan = folder.path() + "/orphan-script";
  ASSERT_TRUE(writeWhole(orphan, "#! /no/such/interpreter -u\nprint(1)\n"));
  chmod(orphan.c_str(), 0755);
  BattleRecord noInterpreter = battle({orphan});
  ASSERT_FALSE(noInterpreter.playable);
  EXPECT_EQ(noInterpreter.robots[0].problem,
            "cannot run " + folder.path() +
                "/orphan-script: No such file or directory (its "
                "interpreter /no/such/interpreter, named on its #! line, is missing)");
}

/// A robot that cannot be started because sparring has run out of
/// descriptors of its own is no fault of the robot's: the battle is not
/// played, no robot is blamed, and the host's failure says what to raise.
TEST(Battle, OutOfDescriptorsToStartARobotIsTheHostsFailure) {
  for (bool boxed : {false, true}) {
    SCOPED_TRACE(boxed ? "boxed" : "unboxed");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Room for three descriptors: the first pipe and one more.
      int limit = 0;
      for (int free = 0; free < 4; ++limit) {
        if (fcntl(limit, F_GETFD) < 0) ++free;
      }
      rlimit files = {};
      getrlimit(RLIMIT_NOFILE, &files);
      files.rlim_cur = static_cast<rlim_t>(limit - 1);
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(10);
      RobotCommand cat("/bin/cat");
      cat.boxed = boxed;
      BattleRecord record = battle({cat, cat}, 1, 5);
      if (record.hostFailure.rfind("too few file descriptors to start robot 1 (cannot make pipes: "
                                   "Too many open files; the limit, ulimit -n, is ",
                                   0) != 0) {
        _exit(11);
      }
      if (!record.robots[0].problem.empty() || !record.robots[1].problem.empty()) _exit(12);
      _exit(record.games.empty() && record.stopped == record.hostFailure ? 0 : 13);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no limit set, 11: not told as the host's, 12: a robot blamed, 13: played";
  }
}

/// A line longer than the longest a robot may write is dropped whole, and
/// the robot warned: no tail of it is taken for a command, however its
/// bytes arrive. Each robot answers every Radar with one line: "Shoot 5"
/// and blanks up to its length, or "Shoot 5" behind as many x's.
TEST(Battle, ALineTooLongIsDroppedWholeHoweverItArrives) {
  ScriptFolder folder;
  const struct {
    const char* name;
    size_t length;
    bool shootFirst, inPieces, shoots;
  } cases[] = {
      {"at the limit", kLongestLine, true, false, true},
      {"one byte past it", kLongestLine + 1, true, false, false},
      {"past it, in pieces", kLongestLine + 1, true, true, false},
      {"its tail a command", kLongestLine + 7, false, false, false},
      {"its tail a command, in pieces", kLongestLine + 7, false, true, false},
      {"far past it", 5 * kLongestLine, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string code = folder.path() + "/" + c.name + ".py";
    ASSERT_TRUE(writeWhole(
        code,
        "import sys\n"
        "n, first, pieces = " +
            std::to_string(c.length) + ", " + (c.shootFirst ? "True" : "False") + ", " +
            (c.inPieces ? "True" : "False") +
            "\n"
            "line = ('Shoot 5'.ljust(n) if first else 'x' * (n - 7) + 'Shoot 5') + '\\n'\n"
            "print('RobotOption 3 0\\nRobotOption 1 2', flush=True)\n"
            "for message in sys.stdin:\n"
            "    word = message.split()[0]\n"
            "    if word == 'Initialize': print('Name LONG', flush=True)\n"
            "    if word == 'ExitRobot': break\n"
            "    if word != 'Radar': continue\n"
            "    step = 4096 if pieces else len(line)\n"
            "    for at in range(0, len(line), step):\n"
            "        sys.stdout.write(line[at:at + step])\n"
            "        sys.stdout.flush()\n"));
    BattleRecord record =
        battle({folder.script(c.name, "exec python3 '" + code + "'\n"), VORMAK_BINARY}, 1, 5);
    EXPECT_EQ(record.robots[0].problem, "");
    std::string transcript = transcriptOf(record);
    std::string note = "1# sparring: a line of " + std::to_string(c.length) +
                       " bytes, longer than 65536, was dropped unread\n";
    if (c.shoots) {
      EXPECT_GT(record.robots[0].tally.shotsFired, 0);
      EXPECT_EQ(transcript.find(note), std::string::npos);
      EXPECT_EQ(record.robots[0].warnings, 0);
    } else {
      EXPECT_EQ(record.robots[0].tally.shotsFired, 0) << "a dropped line's tail was played";
      EXPECT_NE(transcript.find(note), std::string::npos);
      EXPECT_TRUE(contains(sentIn(record, "game 1 tick 2", 0),
                           "Warning 1 Line too long: " + note.substr(13, note.size() - 14)));
    }
  }
}

/// Each robot is given a seed of its own for the randomness it wants: the
/// same in the same battle, another for another seed or place. A robot that
/// draws its moves from it plays the same battle every time.
TEST(Battle, EachRobotHasASeedOfItsOwn) {
  ScriptFolder folder;
  // bash's $RANDOM, seeded from the number it is given, turns it at random.
  std::string random = folder.script(
      "random", std::string(kOptions) + kName +
                    "RANDOM=$SPARRING_SEED\necho \"Print seed $SPARRING_SEED\"\n"
                    "while read m rest; do\n  [ \"$m\" = ExitRobot ] && exit 0\n"
                    "  [ \"$m\" = Radar ] && echo \"Accelerate 1\" && "
                    "echo \"RotateAmount 1 90 $((RANDOM % 7 - 3)).$((RANDOM % 10))\"\ndone\n");
  auto seedsOf = [](const BattleRecord& record) {
    std::vector<std::string> said;
    for (const Round& round : record.rounds) {
      for (const Exchange& exchange : round.exchanges) {
        for (const std::string& line : exchange.received) {
          if (line.rfind("Print seed ", 0) == 0) said.push_back(line.substr(11));
        }
      }
    }
    return said;
  };
  BattleRecord first = battle({random, random}, 5, 60);
  BattleRecord again = battle({random, random}, 5, 60);
  BattleRecord other = battle({random, random}, 6, 60);
  std::vector<std::string> seeds = seedsOf(first);
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(seeds[0], std::to_string(robotSeed(SipKey{}, 5, 0)));
  EXPECT_EQ(seeds[1], std::to_string(robotSeed(SipKey{}, 5, 1)));
  // Under another secret the same battle gives other numbers, and the
  // numbers cannot be told back to the seed without it.
  EXPECT_NE(robotSeed(SipKey{1, 2}, 5, 0), robotSeed(SipKey{}, 5, 0));
  EXPECT_NE(robotSeed(SipKey{1, 2}, 5, 0), robotSeed(SipKey{1, 3}, 5, 0));
  EXPECT_NE(seeds[0], seeds[1]) << "each place its own";
  EXPECT_NE(seedsOf(other)[0], seeds[0]) << "each battle's seed its own";
  EXPECT_TRUE(transcriptOf(first) == transcriptOf(again)) << "the same battle, the same moves";
  EXPECT_FALSE(transcriptOf(first) == transcriptOf(other));
  // One its env= words give keeps it.
  RobotCommand given(random);
  given.described = true;
  given.environment = {"SPARRING_SEED=77"};
  EXPECT_EQ(seedsOf(battle({given}, 5, 5)), (std::vector<std::string>{"77"}));
}

}  // namespace
}  // namespace sparring
