// Each outcome of a wait and the problem it gives a robot.
#include "sparring/battle/wait_problem.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sparring {
namespace {

/// Each outcome's kind, and whether the backstop decided it; its words,
/// which name the round they were given, are asserted whole where a battle
/// gives them (protocol_test.cc).
TEST(WaitProblem, EachOutcomeItsKind) {
  const struct {
    WaitOutcome outcome;
    size_t lines;
    ProblemKind kind;
    bool backstop;
  } cases[] = {
      {WaitOutcome::Waiting, 3, ProblemKind::None, false},
      {WaitOutcome::Interrupted, 0, ProblemKind::None, false},
      {WaitOutcome::Unwatched, 0, ProblemKind::None, false},  // ours, not the robot's
      {WaitOutcome::Flooded, 100001, ProblemKind::Flood, false},
      {WaitOutcome::Flooded, 12, ProblemKind::Flood, false},
      {WaitOutcome::OverBudget, 0, ProblemKind::Hang, false},
      {WaitOutcome::Backstop, 0, ProblemKind::Hang, true},
      {WaitOutcome::OutputClosed, 0, ProblemKind::Protocol, false},
      {WaitOutcome::Crowded, 0, ProblemKind::Bound, false},
      {WaitOutcome::Starving, 0, ProblemKind::Bound, false},
      {WaitOutcome::Exited, 0, ProblemKind::Crash, false},
  };
  for (const auto& c : cases) {
    WaitProblem problem =
        problemOfWait(c.outcome, {"in tick 5 of game 1", c.lines, 3 << 8, 5000, 60000});
    SCOPED_TRACE(static_cast<int>(c.outcome));
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.backstop, c.backstop);
    bool told = problem.problem.find("in tick 5 of game 1") != std::string::npos;
    EXPECT_EQ(told, c.kind != ProblemKind::None) << problem.problem;
  }
}

/// Each end after ExitRobot, its kind, and whether the backstop decided it.
TEST(WaitProblem, EachEndAfterExitRobotItsKind) {
  const struct {
    ExitOutcome outcome;
    int waitStatus;
    ProblemKind kind;
    bool backstop;
  } cases[] = {
      {ExitOutcome::Exited, 0, ProblemKind::None, false},
      {ExitOutcome::Exited, 1 << 8, ProblemKind::Exit, false},
      {ExitOutcome::Exited, SIGABRT, ProblemKind::Crash, false},
      {ExitOutcome::Stuck, -1, ProblemKind::Exit, false},
      {ExitOutcome::OverBudget, -1, ProblemKind::Exit, false},
      {ExitOutcome::Backstop, -1, ProblemKind::Exit, true},
      {ExitOutcome::Interrupted, -1, ProblemKind::None, false},
      {ExitOutcome::Unwatched, -1, ProblemKind::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    WaitProblem problem = problemOfExit(c.outcome, {"after ExitRobot", 0, c.waitStatus, 300, 3000});
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.backstop, c.backstop);
    EXPECT_EQ(problem.problem.empty(), c.kind == ProblemKind::None) << problem.problem;
  }
}

/// The one table of problem kinds holds every kind once, each with a word
/// of its own, which reads back as that kind.
TEST(WaitProblem, EveryKindOfProblemHasOneRow) {
  std::vector<std::string> words;
  for (int k = 1; k < kProblemKinds; ++k) {
    auto kind = static_cast<ProblemKind>(k);
    int rows = 0;
    for (const ProblemKindRow& row : problemKindRows()) rows += row.kind == kind;
    EXPECT_EQ(rows, 1) << k;
    EXPECT_EQ(problemKindRow(kind).kind, kind) << k;
    words.push_back(problemKindName(kind));
    EXPECT_FALSE(words.back().empty()) << k;
  }
  std::sort(words.begin(), words.end());
  EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << "a word twice";
  EXPECT_EQ(problemKindRows().size(), static_cast<size_t>(kProblemKinds - 1));
  EXPECT_STREQ(problemKindName(ProblemKind::None), "");
}

}  // namespace
}  // namespace sparring
