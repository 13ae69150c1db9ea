// The result format: result.json and results.jsonl lines written, read
// back whole, and older lines read as they were meant.
#include "sparring/records/battle_result.h"

#include <gtest/gtest.h>

#include <string>

namespace sparring {
namespace {

/// A battle of two robots, one given with --robot and boxed, one plain and
/// unboxed with a problem.
BattleResult twoRobots() {
  BattleResult result;
  // This is 2^64 - 59. Doubles just below 2^64 lie 2048 apart, so a reader that took the seed
  // through a double would get 2^64 instead, and the seed comparison would fail.
  result.seed = 18446744073709551557ull;  // beyond what a double holds exactly
  result.ticks = 321;
  result.target = true;
  RobotOutcome first;
  first.number = 1;
  first.program = "python3";
  first.described = true;
  first.args = {"bots/a.py", "--fast"};
  first.dir = "/home/u/bots";
  first.label = "a <v2>";
  first.name = "ALPHA";
  first.colour = "FF8800";
  first.points = 3;
  first.wins = 1;
  // Damage is written with four decimals, so 12.5 and 0.25 come back exactly. A value such as 1.0
  // / 3 would not, and expectSame compares without tolerance.
  first.damageDealt = 12.5;
  first.damageTaken = 0.25;
  first.shots = 7;
  first.hits = 2;
  first.energy = 95;
  first.exitStatus = 0;
  first.box = BoxRecord{{1024, 256, 1024, 256},
                        {"cgroup v2, all its processes", "cgroup v2", "", "",
                         "none: Unix sockets alone, kept in the box by Landlock"}};
  // The mean is written with one decimal, so 41.5 survives; a mean of 41.55 would not read back
  // equal.
  first.think = ThinkTime{41.5, 90, 120};
  RobotOutcome second;
  second.number = 2;
  second.program = "./b";
  second.exitStatus = 139;
  second.problem = "it ended early, in tick 53 of game 1";
  second.problemKind = ProblemKind::Crash;
  second.backstop = true;
  second.warnings = 4;
  // Larger than 4294967295, so a 32-bit count anywhere on the way out or back would change it.
  second.stderrBytes = 5000000000ull;
  // Present but left at its defaults, which must read back as a think time and not as an absent
  // one: expectSame compares has_value() before the numbers.
  second.think = ThinkTime{};
  result.robots = {first, second};
  // Each game holds its ticks, winner, points by robot and outcome. The ticks add up to the
  // battle's, 200 + 121 = 321, and winner 0 stands for a draw, while 1 is the robot's number and
  // not its index.
  result.games = {{200, 1, {3, 0}, "robot 1 wins"}, {121, 0, {0, 0}, "a draw"}};
  return result;
}

// Compares field by field, so a failure names the field that changed. The ASSERT lines need a void
// function and leave only this one: the calling test runs on after them. Of a box only some bounds
// and enforcement texts are compared here; the round-trip test also compares the rendered text,
// which covers whatever else is written. A new field in the results needs its own line here.
void expectSame(const BattleResult& a, const BattleResult& b) {
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.stopped, b.stopped);
  // Must hold before the loop, which indexes b.robots by the size of a.robots.
  ASSERT_EQ(a.robots.size(), b.robots.size());
  for (size_t i = 0; i < a.robots.size(); ++i) {
    const RobotOutcome &x = a.robots[i], &y = b.robots[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(x.number, y.number);
    EXPECT_EQ(x.program, y.program);
    EXPECT_EQ(x.described, y.described);
    EXPECT_EQ(x.args, y.args);
    EXPECT_EQ(x.dir, y.dir);
    EXPECT_EQ(x.label, y.label);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.colour, y.colour);
    EXPECT_EQ(x.points, y.points);
    EXPECT_EQ(x.wins, y.wins);
    EXPECT_EQ(x.damageDealt, y.damageDealt);
    EXPECT_EQ(x.damageTaken, y.damageTaken);
    EXPECT_EQ(x.shots, y.shots);
    EXPECT_EQ(x.hits, y.hits);
    EXPECT_EQ(x.energy, y.energy);
    EXPECT_EQ(x.exitStatus, y.exitStatus);
    EXPECT_EQ(x.problem, y.problem);
    EXPECT_EQ(x.problemKind, y.problemKind);
    EXPECT_EQ(x.backstop, y.backstop);
    EXPECT_EQ(x.warnings, y.warnings);
    EXPECT_EQ(x.stderrBytes, y.stderrBytes);
    EXPECT_EQ(x.boxKnown, y.boxKnown);
    // Stops here if only one side has a box, since the lines below dereference both after testing
    // x alone. The think times further down follow the same pattern.
    ASSERT_EQ(x.box.has_value(), y.box.has_value());
    if (x.box) {
      EXPECT_EQ(x.box->bounds.memoryMb, y.box->bounds.memoryMb);
      EXPECT_EQ(x.box->bounds.tasks, y.box->bounds.tasks);
      EXPECT_EQ(x.box->enforced.memory, y.box->enforced.memory);
      EXPECT_EQ(x.box->enforced.files, y.box->enforced.files);
    }
    ASSERT_EQ(x.think.has_value(), y.think.has_value());
    if (x.think) {
      EXPECT_EQ(x.think->mean, y.think->mean);
      EXPECT_EQ(x.think->p99, y.think->p99);
      EXPECT_EQ(x.think->max, y.think->max);
    }
  }
  ASSERT_EQ(a.games.size(), b.games.size());
  for (size_t g = 0; g < a.games.size(); ++g) {
    EXPECT_EQ(a.games[g].ticks, b.games[g].ticks);
    EXPECT_EQ(a.games[g].winner, b.games[g].winner);
    EXPECT_EQ(a.games[g].points, b.games[g].points);
    EXPECT_EQ(a.games[g].outcome, b.games[g].outcome);
  }
}

TEST(BattleResult, TheFileAndTheLineAreReadBackWhole) {
  BattleResult written = twoRobots();
  std::string file = resultFileText(written);
  BattleResult read;
  ASSERT_TRUE(readResultFile(file, &read)) << file;
  expectSame(written, read);
  // Writing the read result again must give the same bytes, which also catches a written field
  // that expectSame does not compare.
  EXPECT_EQ(resultFileText(read), file);

  // The entrants are out of numeric order, so a reader that sorted them would fail below. They are
  // separate from the robots' own numbers, which stay 1 and 2 in the result.
  ResultLine line = makeResultLine("seed-0000000007-01-02", {3, 1}, written);
  // results.jsonl holds one battle a line, so a line feed inside would split the record in two.
  // The text of result.json has line feeds between its parts and could not be used as it is.
  EXPECT_EQ(line.text.find('\n'), std::string::npos) << "one line";
  ResultLine back;
  ASSERT_TRUE(readResultLine(line.text, &back)) << line.text;
  EXPECT_EQ(back.key, "seed-0000000007-01-02");
  EXPECT_EQ(back.format, kResultFormat);
  EXPECT_EQ(back.entrants, (std::vector<int>{3, 1}));
  EXPECT_FALSE(hostFailed(back));
  // The reader keeps the line's own text beside the parsed fields, so it can be passed on
  // unchanged.
  EXPECT_EQ(back.text, line.text);
  expectSame(written, back.result);
  EXPECT_EQ(makeResultLine(back.key, back.entrants, back.result).text, line.text);
}

TEST(BattleResult, TheFileAsProgramsReadIt) {
  BattleResult result;
  result.seed = 4;
  result.ticks = 9;
  result.stopped = "interrupted";
  RobotOutcome robot;
  robot.number = 1;
  robot.program = "bots/<x>";
  robot.name = "R";
  robot.energy = 95;
  robot.damageDealt = 1.0 / 3;
  // 2.25 lies exactly between two one-decimal values and is printed as 2.2, the even one; p99 and
  // max are written as whole numbers.
  robot.think = ThinkTime{2.25, 3, 4};
  result.robots = {robot};
  result.games = {{9, 0, {0}, "stopped"}};
  // Pins the key order, spacing, line breaks and decimals, so any change to the format shows here.
  // The count of games comes from the list, not from a field of its own, and games are numbered
  // from 1. Winner 0, an unset exit status and a missing problem are all written as null.
  EXPECT_EQ(
      resultFileText(result),
      "{\"format\": 2, \"seed\": 4, \"games\": 1, \"ticks\": 9, \"target\": false, "
      "\"stopped\": \"interrupted\",\n \"robots\": [\n  {\"number\": 1, \"program\": "
      "\"bots/\\u003cx\\u003e\", \"name\": \"R\", \"colour\": \"\", \"points\": 0, \"wins\": "
      "0, \"damage_dealt\": 0.3333, \"damage_taken\": 0.0000, \"shots\": 0, \"hits\": 0, "
      "\"energy\": 95.0000, \"exit_status\": null, \"problem\": null, \"problem_kind\": null, "
      "\"backstop\": false, \"warnings\": 0, \"stderr_bytes\": 0, \"box\": null, "
      "\"think_us\": {\"mean\": 2.2, \"p99\": 3, \"max\": 4}}],\n \"game_results\": [\n  "
      "{\"game\": 1, \"ticks\": 9, \"winner\": null, \"points\": [0], \"outcome\": "
      "\"stopped\"}]}\n");
  BattleResult none;
  EXPECT_EQ(resultFileText(none),
            "{\"format\": 2, \"seed\": 0, \"games\": 0, \"ticks\": 0, \"target\": false, "
            "\"stopped\": null,\n "
            "\"robots\": [],\n \"game_results\": []}\n");
}

TEST(BattleResult, OlderLinesAreReadAsTheyWereMeant) {
  // Format 1: no format, problems without kinds, no boxes, no think times.
  ResultLine line;
  // With no format key the line counts as format 1, and the unknown key "newer" is passed over.
  // The kind is worked out from the sentence: "it wrote too much: it floods" gives Flood, and a
  // null problem gives None.
  ASSERT_TRUE(readResultLine(
      "{\"battle\": \"seed-1\", \"entrants\": [2, 1], \"seed\": 1, \"robots\": [{\"number\": 1, "
      "\"problem\": \"it wrote too much: it floods\"}, {\"number\": 2, \"problem\": null}], "
      "\"game_results\": [{\"game\": 1, \"points\": [0, 3], \"winner\": 2}], \"newer\": [1]}",
      &line));
  EXPECT_EQ(line.format, 1);
  EXPECT_FALSE(hostFailed(line));
  ASSERT_EQ(line.result.robots.size(), 2u);
  EXPECT_EQ(line.result.robots[0].problemKind, ProblemKind::Flood);
  EXPECT_EQ(line.result.robots[1].problemKind, ProblemKind::None);
  EXPECT_FALSE(line.result.robots[0].boxKnown) << "a line from before boxes says nothing of them";
  EXPECT_FALSE(line.result.robots[0].think.has_value());
  EXPECT_EQ(line.result.games[0].winner, 2);

  // Reuses the line filled above, so the seed must change from 1 to 2. An error in place of
  // results is what makes hostFailed true.
  ASSERT_TRUE(
      readResultLine("{\"battle\": \"seed-2\", \"entrants\": [1], \"seed\": 2, \"error\": "
                     "\"the battle left no results\"}",
                     &line));
  EXPECT_TRUE(hostFailed(line));
  EXPECT_EQ(line.error, "the battle left no results");
  EXPECT_EQ(line.result.seed, 2u);

  // The sentences from which a kind is derived when a line carries none. Two different ones mean
  // Crash, and "was killed" alone does not decide: after "did not exit" the kind is Exit, after
  // which a changed match order could go wrong.
  const struct {
    const char* sentence;
    ProblemKind kind;
  } sentences[] = {
      {"cannot run ./x: No such file or directory", ProblemKind::Start},
      {"it wrote too much in one round: it floods", ProblemKind::Flood},
      {"it hangs: no answer in 5 s of CPU time", ProblemKind::Hang},
      {"it ended early, in tick 3 of game 1", ProblemKind::Crash},
      {"it was killed by signal 11 (Segmentation fault)", ProblemKind::Crash},
      {"it did not exit after ExitRobot and was killed", ProblemKind::Exit},
      {"it gave no name on Initialize 1", ProblemKind::Protocol},
  };
  for (const auto& c : sentences) EXPECT_EQ(kindFromSentence(c.sentence), c.kind) << c.sentence;
}

TEST(BattleResult, WhatIsNoBattlesLineIsRefused) {
  ResultLine line;
  // Besides broken JSON, this covers valid JSON that is not an object, an object without the key,
  // a key that is a number, an empty key, and an object cut off before its closing brace.
  for (const char* text : {"", "not json", "[1, 2]", "{\"no\": \"battle\"}", "{\"battle\": 3}",
                           "{\"battle\": \"\"}", "{\"battle\": \"seed-1\""}) {
    EXPECT_FALSE(readResultLine(text, &line)) << text;
  }
  BattleResult result;
  for (const char* text : {"", "{\"seed\": 4,", "[1, 2]", "garbage"}) {
    EXPECT_FALSE(readResultFile(text, &result)) << text;
  }
}

}  // namespace
}  // namespace sparring
