// Each outcome of a wait and the problem it gives a robot.
#include "sparring/battle/wait_problem.h"

#include <gtest/gtest.h>

namespace sparring {
namespace {

TEST(WaitProblem, EachOutcomeItsKindAndItsWords) {
  const struct {
    WaitOutcome outcome;
    size_t lines;
    ProblemKind kind;
    const char* problem;
    bool backstop;
  } cases[] = {
      {WaitOutcome::Waiting, 3, ProblemKind::None, "", false},
      {WaitOutcome::Interrupted, 0, ProblemKind::None, "", false},
      {WaitOutcome::Unwatched, 0, ProblemKind::None, "", false},  // ours, not the robot's
      {WaitOutcome::Flooded, 100001, ProblemKind::Flood,
       "it wrote more than 100000 lines in tick 5 of game 1: it floods", false},
      {WaitOutcome::Flooded, 12, ProblemKind::Flood,
       "it wrote more than 1048576 bytes in tick 5 of game 1: it floods", false},
      {WaitOutcome::OverBudget, 0, ProblemKind::Hang,
       "it did not answer in tick 5 of game 1 within 5000 ms of CPU time: it hangs", false},
      {WaitOutcome::Backstop, 0, ProblemKind::Hang,
       "it did not answer in tick 5 of game 1, and neither ran nor waited for input for 60000 ms "
       "of wall-clock time: it hangs, by the backstop's clock",
       true},
      {WaitOutcome::OutputClosed, 0, ProblemKind::Protocol,
       "it closed its standard output in tick 5 of game 1 and lives on: it can never answer",
       false},
      {WaitOutcome::Crowded, 0, ProblemKind::Bound,
       "it ran more than 64 processes or 1024 threads in tick 5 of game 1, more than sparring "
       "watches: it is taken out",
       false},
      {WaitOutcome::Starving, 0, ProblemKind::Bound,
       "it ran more threads in tick 5 of game 1 than sparring can watch with the descriptors it "
       "may open (ulimit -n): it is taken out",
       false},
      {WaitOutcome::Exited, 0, ProblemKind::Crash,
       "it ended early, in tick 5 of game 1: it exited with status 3", false},
  };
  for (const auto& c : cases) {
    WaitProblem problem =
        problemOfWait(c.outcome, {"in tick 5 of game 1", c.lines, 3 << 8, 5000, 60000});
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.problem, c.problem);
    EXPECT_EQ(problem.backstop, c.backstop);
  }
}

}  // namespace
}  // namespace sparring
