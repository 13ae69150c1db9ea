// The battle protocol played in memory, through the battle's host calls, on
// scripted robots: what each robot is sent, when, and what each fault
// costs the robot at fault and no other.
#include "sparring/battle/protocol.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sparring/battle/battle.h"
#include "sparring/battle/scripted_host.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::contains;
using testing::exitedStatus;
using testing::killedStatus;
using testing::politeRobot;
using testing::ScriptedAnswer;
using testing::ScriptedRobot;
using testing::sentIn;

// These tests run whole battles in memory and compare what each robot was sent and what the battle
// recorded of it. `configOf` sets the sizes and short deadlines, `play` runs the battle on the
// scripted host, and `faultyIn` makes a robot that misbehaves at one chosen moment. The host
// writes into the same `ScriptedRobot` objects that the test holds, so a test must play the battle
// before it looks at `heard` or `ended`. The deadlines of 300 and 3000 ms reappear word for word
// in the expected problem texts, so changing them here breaks those texts.
BattleConfig configOf(int robots, int ticks = 5, int games = 1) {
  BattleConfig config;
  config.robots.resize(robots);
  for (int i = 0; i < robots; ++i) config.robots[i].program = "robot-" + std::to_string(i + 1);
  config.ticks = ticks;
  config.games = games;
  config.deadlineMs = 300;
  config.backstopMs = 3000;
  return config;
}

// The vector is passed by pointer because the host leaves its traces in it: after the call,
// `robots` holds each robot's rounds, while the returned record holds the battle's own view. The
// last argument is a callback with nothing to do here.
BattleRecord play(const BattleConfig& config, std::vector<ScriptedRobot>* robots) {
  return playBattle(config, testing::scriptedHost(robots), [](int, int) {});
}

// `rfind` with position 0 can match only at the start, so the rest of the text is never searched.
// An empty `start` matches every text, which is why `faultyIn` handles an empty `when` by itself.
bool startsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

/// A polite robot that does `fault` in the round whose first line starts
/// with `when` ("" for the first round, before it has been sent anything).
testing::Script faultyIn(const std::string& when, ScriptedAnswer fault) {
  // The inner script is captured by value along with `when` and `fault`, because the returned
  // function outlives this call.
  testing::Script polite = politeRobot("FAULTY");
  return [=](const std::vector<std::string>& lines) {
    // An empty `when` means the round with no lines at all, since a robot writes its options
    // before it is sent anything. Otherwise the first line decides, so "Radar" matches every tick
    // of every game; a fault that takes the robot out strikes just once, as no further round
    // follows it.
    bool now = when.empty() ? lines.empty() : (!lines.empty() && startsWith(lines[0], when));
    return now ? fault : polite(lines);
  };
}

TEST(Protocol, EnergyIsToldEveryTenthTickAndMeasuresHaveFourDecimals) {
  // As the README and docs/game.md say: Energy in ticks 1, 11, 21; every
  // measure with four decimals, codes and counts as they are.
  std::vector<ScriptedRobot> robots = {{politeRobot("POLITE")}};
  play(configOf(1, 25), &robots);
  const std::vector<std::vector<std::string>>& heard = robots[0].heard;
  std::vector<int> told;
  for (size_t round = 4; round < heard.size(); ++round) {
    for (const std::string& line : heard[round]) {
      if (startsWith(line, "Energy ")) told.push_back(static_cast<int>(round) - 3);
      for (const char* measured : {"Coordinates ", "Energy ", "Radar "}) {
        if (!startsWith(line, measured)) continue;
        std::vector<std::string> words;
        for (size_t at = 0, end; at < line.size(); at = end + 1) {
          end = std::min(line.find(' ', at), line.size());
          words.push_back(line.substr(at, end - at));
        }
        for (size_t w = 1; w < words.size(); ++w) {
          if (std::string(measured) == "Radar " && w == 2) continue;  // its code
          size_t dot = words[w].find('.');
          EXPECT_TRUE(dot != std::string::npos && words[w].size() - dot - 1 == 4) << line;
        }
      }
    }
  }
  EXPECT_EQ(told, (std::vector<int>{1, 11, 21}));
}

TEST(Protocol, ARobotIsSentWhatTheServerSends) {
  std::vector<ScriptedRobot> robots = {{politeRobot("POLITE")}};
  BattleRecord record = play(configOf(1, 3), &robots);
  const std::vector<std::vector<std::string>>& heard = robots[0].heard;
  ASSERT_GE(heard.size(), 8u);
  EXPECT_TRUE(heard[0].empty()) << "its option lines come before it is sent anything";
  EXPECT_EQ(heard[1], std::vector<std::string>{"Initialize 1"});
  EXPECT_EQ(heard[2],
            (std::vector<std::string>{"YourName POLITE", "YourColour 123456", "GameOption 0 1",
                                      "GameOption 2 0.5", "GameOption 3 30", "GameOption 8 100"}));
  EXPECT_EQ(heard[3], std::vector<std::string>{"GameStarts"});
  ASSERT_GE(heard[4].size(), 4u);
  EXPECT_TRUE(startsWith(heard[4][0], "Radar "));
  EXPECT_TRUE(contains(heard[4], "Energy 100.0000")) << "energy in ticks 1, 11, 21...";
  EXPECT_TRUE(contains(heard[4], "RobotsLeft 2")) << "the robot and the target, in the first";
  EXPECT_FALSE(contains(heard[5], "RobotsLeft 2")) << "and only when it changes";
  EXPECT_EQ(heard[heard.size() - 2].back(), "GameFinishes");
  EXPECT_EQ(heard.back(), std::vector<std::string>{"ExitRobot"});
  EXPECT_EQ(record.robots[0].name, "POLITE");
  EXPECT_EQ(record.robots[0].colour, "123456");
  EXPECT_EQ(record.robots[0].problem, "");
  EXPECT_EQ(record.robots[0].waitStatus, exitedStatus(0));
  EXPECT_EQ(record.ticksPlayed, 3);
  EXPECT_EQ(record.robots[0].thinkUs.size(), 5u) << "a game's start, its ticks and its end";
  EXPECT_TRUE(robots[0].ended);
}

/// A robot that does wrong at one moment of the battle, beside a polite
/// one: it alone is taken out, with the kind and words of what it did, and
/// its exit status where it has one.
TEST(Protocol, EachFaultIsTheFaultyRobotsAlone) {
  const struct {
    const char* name;
    std::string when;  ///< the start of the round's first line; "" for the first round
    ScriptedAnswer fault;
    ProblemKind kind;
    std::string problem;
    int waitStatus = -1;  ///< what the result says, if it says one
  } cases[] = {
      {"mute",
       "",
       {},
       ProblemKind::Options,
       "it did not start with its option lines: it wrote nothing before it waited for input, nor "
       "as its input ended"},
      {"name first",
       "",
       {{"Name FAULTY", "RobotOption 3 0"}},
       ProblemKind::Options,
       "it did not start with its option lines"},
      {"nameless",
       "Initialize",
       {{"Colour 123456 654321"}},
       ProblemKind::Protocol,
       "it gave no name on Initialize 1"},
      {"quitter",
       "",
       {.outcome = WaitOutcome::Exited, .status = exitedStatus(3)},
       ProblemKind::Crash,
       "it ended early, before the battle: it exited with status 3",
       exitedStatus(3)},
      {"deserter",
       "Radar",
       {.outcome = WaitOutcome::Exited, .status = exitedStatus(0)},
       ProblemKind::Crash,
       "it ended early, in tick 1 of game 1: it exited with status 0",
       exitedStatus(0)},
      {"crash at the start",
       "GameStarts",
       {.outcome = WaitOutcome::Exited, .status = killedStatus(SIGSEGV)},
       ProblemKind::Crash,
       "it ended early, at the start of game 1: it was killed by signal 11",
       killedStatus(SIGSEGV)},
      // Its start has a budget of its own, and only its start.
      {"slow starter",
       "",
       {.outcome = WaitOutcome::OverBudget},
       ProblemKind::Hang,
       "it did not answer before the battle within 30000 ms of CPU time: it hangs"},
      {"slow to introduce itself",
       "Initialize",
       {.outcome = WaitOutcome::OverBudget},
       ProblemKind::Hang,
       "it did not answer before the battle within 300 ms of CPU time: it hangs"},
      {"spinner",
       "Radar",
       {.outcome = WaitOutcome::OverBudget},
       ProblemKind::Hang,
       "it did not answer in tick 1 of game 1 within 300 ms of CPU time: it hangs"},
      {"sleeper",
       "Radar",
       {.outcome = WaitOutcome::Backstop},
       ProblemKind::Hang,
       "it did not answer in tick 1 of game 1, and neither ran nor waited for input for 3000 ms "
       "of wall-clock time: it hangs, by the backstop's clock"},
      {"flood",
       "GameStarts",
       {.outcome = WaitOutcome::Flooded},
       ProblemKind::Flood,
       "it wrote more than 1048576 bytes at the start of game 1: it floods"},
      {"silenced",
       "Initialize",
       {.outcome = WaitOutcome::OutputClosed},
       ProblemKind::Protocol,
       "it closed its standard output before the battle and lives on: it can never answer"},
      {"deep thinker",
       "Radar",
       {.thinkNs = 12500000},
       ProblemKind::Limit,
       "it thought for 12.5 ms of CPU in game 1 tick 1, more than the limit of 10 ms"},
      {"lingerer",
       "ExitRobot",
       {.exit = ExitOutcome::Backstop},
       ProblemKind::Exit,
       "it did not exit after ExitRobot and was killed: it was still there after 3000 ms of "
       "wall-clock time, by the backstop's clock"},
      {"sleeping beauty",
       "ExitRobot",
       {.exit = ExitOutcome::Stuck},
       ProblemKind::Exit,
       "it did not exit after ExitRobot and was killed: it slept with nothing left to wake it"},
      {"spinning out",
       "ExitRobot",
       {.exit = ExitOutcome::OverBudget},
       ProblemKind::Exit,
       "it did not exit after ExitRobot and was killed: it used more than 300 ms of CPU time"},
      {"sore loser",
       "ExitRobot",
       {.status = exitedStatus(1)},
       ProblemKind::Exit,
       "after ExitRobot it exited with status 1",
       exitedStatus(1)},
      {"crash on the way out",
       "ExitRobot",
       {.status = killedStatus(SIGABRT)},
       ProblemKind::Crash,
       "after ExitRobot it was killed by signal 6",
       killedStatus(SIGABRT)},
      {"over its box's bound",
       "Radar",
       {.outcome = WaitOutcome::Exited, .status = killedStatus(9)},
       ProblemKind::Bound,
       "it ran into its box's bound of 256 processes and threads: it ended early, in tick 1 of "
       "game 1: it was killed by signal 9",
       killedStatus(9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptedRobot> robots = {{faultyIn(c.when, c.fault)}, {politeRobot("POLITE")}};
    if (c.kind == ProblemKind::Bound) robots[0].bound = BoxBound::Tasks;
    BattleConfig config = configOf(2, 5, 2);
    config.thinkLimitMs = 10;
    config.target = false;
    BattleRecord record = play(config, &robots);
    const RobotResult& faulty = record.robots[0];
    EXPECT_EQ(faulty.problemKind, c.kind);
    EXPECT_EQ(faulty.problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(faulty.backstop, startsWith(c.name, "sleeper") || startsWith(c.name, "lingerer"));
    if (c.waitStatus != -1) {
      EXPECT_EQ(faulty.waitStatus, c.waitStatus);
    }
    EXPECT_TRUE(robots[0].ended);
    EXPECT_EQ(record.robots[1].problem, "");
    EXPECT_EQ(record.robots[1].waitStatus, exitedStatus(0));
    ASSERT_EQ(record.games.size(), 2u) << "the battle is played to its end";
    if (c.when != "ExitRobot") {
      EXPECT_EQ(record.games[1].deathTick[0], 0) << "out from the start of the next game";
      EXPECT_EQ(record.robots[1].points, 2) << "it outlived the robot taken out, in each game";
      // Taken out, it is sent nothing more.
      EXPECT_NE(robots[0].heard.back(), std::vector<std::string>{"ExitRobot"});
    }
  }
}

/// A robot whose output is buffered is told from one that says nothing:
/// its lines come only as its input ends.
TEST(Protocol, ABufferedRobotIsToldFromAMuteOne) {
  // An empty answer is the same fault as the mute robot's. What differs is `atEndOfInput`, which
  // the host hands over when its input ends without ExitRobot having been sent.
  std::vector<ScriptedRobot> robots = {{faultyIn("", {})}, {politeRobot("POLITE")}};
  robots[0].atEndOfInput = {"RobotOption 3 0", "RobotOption 1 2", "Name FAULTY"};
  BattleRecord record = play(configOf(2), &robots);
  EXPECT_EQ(record.robots[0].problemKind, ProblemKind::Options);
  EXPECT_EQ(record.robots[0].problem,
            "it did not start with its option lines: they arrived only as its input ended, so its "
            "output is buffered (README: Your first robot, Flushing)");
  EXPECT_EQ(record.robots[1].problem, "");
}

/// A robot that cannot be started costs only itself; with none started
/// there is no battle.
TEST(Protocol, ARobotThatCannotStart) {
  // The second field is `startError`: when it is not empty, the host's start call fails with that
  // text, and the same text must arrive unchanged as the robot's problem.
  std::vector<ScriptedRobot> robots = {{politeRobot("A"), "cannot run robot-1: no such file"},
                                       {politeRobot("B")}};
  BattleRecord record = play(configOf(2), &robots);
  EXPECT_TRUE(record.playable);
  EXPECT_EQ(record.robots[0].problemKind, ProblemKind::Start);
  EXPECT_EQ(record.robots[0].problem, "cannot run robot-1: no such file");
  // A robot that never started is never waited on, so its script does not run and no round is
  // recorded, not even the empty first one.
  EXPECT_TRUE(robots[0].heard.empty());
  EXPECT_EQ(record.robots[1].problem, "");
  EXPECT_EQ(record.games[0].deathTick[0], 0);

  robots = {{politeRobot("A"), "cannot run robot-1: no such file"}};
  record = play(configOf(1), &robots);
  EXPECT_FALSE(record.playable);
  EXPECT_EQ(record.stopped, "no robot could be started");
  EXPECT_TRUE(record.rounds.empty());
}

/// What a robot writes that is not right is answered in its next tick, and
/// counted.
TEST(Protocol, LinesThatAreNotRightAreAnsweredWithWarnings) {
  // The same answer is given in every tick. "Accelerate fast" begins with a real command but has
  // no number, so it counts as not understood, while "Shoot 1" is valid and must draw no warning.
  auto chatty = [](const std::vector<std::string>&) {
    return ScriptedAnswer{.lines = {"Fly away now", "Accelerate fast", "Shoot 1"},
                          .longLines = {70000}};
  };
  std::vector<ScriptedRobot> robots = {{politeRobot("CHATTY", chatty)}};
  BattleRecord record = play(configOf(1, 4), &robots);
  EXPECT_EQ(record.robots[0].problem, "");
  std::vector<std::string> second = sentIn(record, "game 1 tick 2", 0);
  EXPECT_TRUE(contains(second, "Warning 1 Unknown message: Fly away now"));
  EXPECT_TRUE(contains(second, "Warning 1 Unknown message: Accelerate fast"));
  EXPECT_FALSE(contains(second, "Warning 1 Unknown message: Shoot 1"));
  EXPECT_TRUE(contains(second,
                       "Warning 1 Line too long: a line of 70000 bytes, longer than "
                       "65536, was dropped unread"));
  // The line dropped for its length is warned about but not counted here, which leaves 2 × 4 = 8.
  EXPECT_EQ(record.robots[0].notUnderstood, 8) << "two in each of four ticks";
  EXPECT_EQ(record.robots[0].firstNotUnderstood, "Fly away now");
  // Warnings are sent one tick late. Those for tick 4 have no later tick to go out in, so 3 ticks
  // × 3 warnings = 9.
  EXPECT_EQ(record.robots[0].warnings, 9) << "sent in ticks 2 to 4, three each";
  EXPECT_EQ(record.robots[0].tally.shotsFired, 4);
}

/// A colour that is no colour is replaced by one of ours, and said so.
TEST(Protocol, AColourThatIsNoColour) {
  testing::Script polite = politeRobot("PAINTER");
  auto painter = [polite](const std::vector<std::string>& lines) {
    // Only the introduction is replaced; every other round falls through to the polite script, so
    // the colour is the one thing wrong with this robot.
    if (!lines.empty() && lines[0] == "Initialize 1") {
      return ScriptedAnswer{{"Name PAINTER", "Colour #FF8800 #202020"}};
    }
    return polite(lines);
  };
  std::vector<ScriptedRobot> robots = {{painter}};
  BattleRecord record = play(configOf(1, 2), &robots);
  EXPECT_EQ(record.robots[0].problem, "");
  EXPECT_EQ(record.robots[0].notUnderstood, 0) << "a Colour line is understood, if not right";
  // The replacement is read from the record, as the test does not fix which colour is handed out.
  // The welcome and the warning must then both name that same one.
  std::string given = record.robots[0].colour;
  EXPECT_NE(given, "#FF8800");
  ASSERT_GE(robots[0].heard.size(), 3u);
  EXPECT_TRUE(contains(robots[0].heard[2], "YourColour " + given));
  // The warning belongs to the handshake but is delivered with the first tick's messages.
  EXPECT_TRUE(contains(
      sentIn(record, "game 1 tick 1", 0),
      "Warning 1 Not a colour, which is six hexadecimal digits: #FF8800; " + given + " is yours"));
}

/// Which lines are commands: their words split at any blank, and each
/// number read as strtod reads a whole word, a finite one.
TEST(Protocol, CommandsAndTheirNumbers) {
  const struct {
    std::string line;
    bool command;
  } cases[] = {
      {"Accelerate 1", true},
      {"Accelerate\t+1\r", true},
      {"Accelerate 0x1p-1", true},
      {"Accelerate 1e400", false},
      {"Accelerate nan", false},
      {"Accelerate 1x", false},
      {"Accelerate", false},
      {"Accelerate 1 2", false},
      {std::string("Accelerate 1\0", 13), false},
      {"Shoot 0." + std::string(80, '0') + "1", true},
      {"Shoot " + std::string(80, '9') + "x", false},
      {"Brake 0.5", true},
      {"RotateAmount 1 2 -3", true},
      {"RotateAmount 2 2 3", false},
      {"RotateAmount 1 2", false},
      {"Print anything at all", true},
      {"Name", false},
      {"Name A B C D E", true},
      {"Colour 123456 654321", true},
      {"Colour 123456", false},
      {"RobotOption 3 0", true},
      {"   ", false},
      {"accelerate 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Arena arena = makeArena(1, 1, 1, false);
    EXPECT_EQ(applyCommand(&arena, 0, c.line), c.command);
  }
}

/// A battle whose ticks the record does not keep, as a league's that
/// writes no transcript, is played as one whose ticks it keeps: each robot
/// is sent the same, answered with the same warnings and taken out with the
/// same words, and the record holds the same but for the ticks' rounds.
TEST(Protocol, ABattleThatKeepsNoTicksPlaysAsOneThatDoes) {
  auto robotsOf = [] {
    int radars = 0;
    testing::Script talker = politeRobot("TALKER", [](const std::vector<std::string>&) {
      return ScriptedAnswer{{"Accelerate 1", "Rotate 1 0.5", "Shoot 3", "Fly away"}};
    });
    testing::Script polite = politeRobot("LEAVER");
    testing::Script leaver = [=](const std::vector<std::string>& lines) mutable {
      if (!lines.empty() && startsWith(lines[0], "Radar") && ++radars == 4) {
        return ScriptedAnswer{.outcome = WaitOutcome::Exited, .status = exitedStatus(1)};
      }
      return polite(lines);
    };
    return std::vector<ScriptedRobot>{{talker}, {leaver}};
  };
  BattleConfig keeping = configOf(2, 30, 2);
  keeping.target = true;
  BattleConfig notKeeping = keeping;
  notKeeping.keepTicks = false;
  std::vector<ScriptedRobot> kept = robotsOf(), unkept = robotsOf();
  BattleRecord full = play(keeping, &kept), lean = play(notKeeping, &unkept);

  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE("robot " + std::to_string(i + 1));
    EXPECT_EQ(unkept[i].heard, kept[i].heard);
    const RobotResult &a = full.robots[i], &b = lean.robots[i];
    EXPECT_EQ(b.problem, a.problem);
    EXPECT_EQ(b.points, a.points);
    EXPECT_EQ(b.warnings, a.warnings);
    EXPECT_EQ(b.notUnderstood, a.notUnderstood);
    EXPECT_EQ(b.energy, a.energy);
    EXPECT_EQ(b.thinkUs, a.thinkUs);
  }
  for (const std::vector<std::string>& round : unkept[0].heard) {
    EXPECT_LE(std::count_if(round.begin(), round.end(),
                            [](const std::string& line) { return startsWith(line, "Radar "); }),
              1)
        << "a tick's text holds that tick's messages alone";
  }
  EXPECT_EQ(full.robots[1].problem, "it ended early, in tick 4 of game 1: it exited with status 1");
  EXPECT_GT(full.robots[0].warnings, 30) << "a warning each tick for the line it did not mean";
  ASSERT_EQ(lean.games.size(), full.games.size());
  for (size_t g = 0; g < full.games.size(); ++g) {
    EXPECT_EQ(lean.games[g].ticks, full.games[g].ticks);
    EXPECT_EQ(lean.games[g].points, full.games[g].points);
    EXPECT_EQ(lean.games[g].outcome, full.games[g].outcome);
  }
  EXPECT_EQ(lean.ticksPlayed, full.ticksPlayed);
  std::vector<std::string> headings;
  for (const Round& round : full.rounds) {
    if (round.id.phase != RoundId::Phase::Tick) headings.push_back(roundHeading(round.id));
  }
  std::vector<std::string> leanHeadings;
  for (const Round& round : lean.rounds) leanHeadings.push_back(roundHeading(round.id));
  EXPECT_EQ(leanHeadings, headings) << "all but the ticks' rounds";
  EXPECT_EQ(sentIn(lean, "game 2", 0), sentIn(full, "game 2", 0));
}

/// A robot taken out in a tick is dead from that tick: the others are told
/// who is left, and it is told nothing more.
TEST(Protocol, ARobotTakenOutLeavesTheWorld) {
  std::vector<ScriptedRobot> robots = {
      {faultyIn("Radar", {.outcome = WaitOutcome::Exited, .status = exitedStatus(0)})},
      {politeRobot("B")},
      {politeRobot("C")}};
  BattleRecord record = play(configOf(3, 3), &robots);
  EXPECT_EQ(record.games[0].deathTick[0], 1);
  EXPECT_TRUE(contains(sentIn(record, "game 1 tick 1", 1), "RobotsLeft 4"));
  EXPECT_TRUE(contains(sentIn(record, "game 1 tick 2", 1), "RobotsLeft 3"));
  EXPECT_TRUE(sentIn(record, "game 1 tick 2", 0).empty());
  EXPECT_EQ(robots[0].heard.size(), 5u) << "the handshake's three rounds, GameStarts, tick 1";
  EXPECT_EQ(record.robots[0].points, 0);
}

/// A robot that crashes in the middle of a game among healthy ones counts
/// as dead from that tick, in this game and the next, and the others play on.
TEST(Protocol, ACrashAmongHealthyRobots) {
  int radars = 0;
  testing::Script polite = politeRobot("CRASHER");
  std::vector<ScriptedRobot> robots = {
      {politeRobot("A")},
      {[&](const std::vector<std::string>& lines) {
        if (!lines.empty() && startsWith(lines[0], "Radar") && ++radars == 5) {
          return ScriptedAnswer{.outcome = WaitOutcome::Exited, .status = killedStatus(SIGSEGV)};
        }
        return polite(lines);
      }},
      {politeRobot("C")}};
  BattleRecord record = play(configOf(3, 40, 2), &robots);
  EXPECT_EQ(record.robots[1].problem,
            "it ended early, in tick 5 of game 1: it was killed by signal 11 (Segmentation fault)");
  ASSERT_EQ(record.games.size(), 2u);
  EXPECT_EQ(record.games[0].deathTick[1], 5);
  EXPECT_EQ(record.games[1].deathTick[1], 0) << "out from the start of the next game";
  EXPECT_EQ(record.robots[0].problem, "");
  EXPECT_EQ(record.robots[2].problem, "");
  for (const GameRecord& game : record.games) {
    EXPECT_EQ(game.points[1], 0);
    EXPECT_GE(game.points[0] + game.points[2], 2) << "both outlived it";
  }
}

/// However much a robot writes over a battle, its record keeps a few
/// megabytes of it and notes how much more there was; what was dropped
/// from the record was still played.
TEST(Protocol, TheRecordOfARobotsOutputIsBounded) {
  // 5,000 lines of 100 bytes a tick, and a shot behind them.
  std::vector<std::string> talk(5000, "Print " + std::string(93, 'x'));
  talk.push_back("Shoot 1");
  std::vector<ScriptedRobot> robots = {
      {politeRobot("TALKER",
                   [&](const std::vector<std::string>&) { return ScriptedAnswer{talk}; })},
      {politeRobot("QUIET")}};
  BattleRecord record = play(configOf(2, 40), &robots);
  EXPECT_EQ(record.robots[0].problem, "");
  const Tally& shots = record.robots[0].tally;
  EXPECT_GE(shots.shotsFired + shots.shotsRefused, 10) << "what the record dropped was played";
  size_t kept = 0;
  bool noted = false;
  for (const Round& round : record.rounds) {
    for (const Exchange& exchange : round.exchanges) {
      if (exchange.robot != 0) continue;
      for (const std::string& line : exchange.received) kept += line.size() + 1;
      for (const std::string& note : exchange.notes) {
        noted = noted || note.find(" bytes more were dropped") != std::string::npos;
      }
    }
  }
  EXPECT_LE(kept, kMostKeptBytes);
  EXPECT_GT(kept, kMostKeptBytes / 2);
  EXPECT_TRUE(noted);
}

}  // namespace
}  // namespace sparring
