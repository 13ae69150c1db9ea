// The problem of each outcome of a wait.
#include "sparring/battle/wait_problem.h"

#include <sys/wait.h>

#include "sparring/common/wait_status.h"
#include "sparring/host/proc_watch.h"
#include "sparring/host/robot_link.h"

namespace sparring {

// Turns the outcome of a wait into the kind of problem the robot is charged with and the sentence
// that tells it. problemOfWait serves the rounds of play and problemOfExit the wait after
// ExitRobot; both read the same WaitFacts, of which an outcome uses just the fields its sentence
// needs. An empty WaitProblem, kind None, means the robot is not at fault. Neither keeps state, so
// the caller must fill the facts first.
WaitProblem problemOfWait(WaitOutcome outcome, const WaitFacts& facts) {
  const std::string& when = facts.when;
  switch (outcome) {
    case WaitOutcome::Waiting:
    case WaitOutcome::Interrupted:
    case WaitOutcome::Unwatched:  // the host's failure, not the robot's
      return {};
    case WaitOutcome::Flooded:
      // Flooded covers two limits, and the line count tells which to name: above kMostLines it was
      // the lines, otherwise the bytes.
      return {ProblemKind::Flood,
              "it wrote more than " +
                  (facts.linesRead > kMostLines ? std::to_string(kMostLines) + " lines "
                                                : std::to_string(kMostRoundBytes) + " bytes ") +
                  when + ": it floods"};
    case WaitOutcome::OverBudget:
      return {ProblemKind::Hang, "it did not answer " + when + " within " +
                                     std::to_string(facts.budgetMs) + " ms of CPU time: it hangs"};
    case WaitOutcome::Backstop:
      // The trailing true sets backstop, which stays false in the other cases, so a reader of the
      // result can tell a wall-clock verdict from one on CPU time.
      return {ProblemKind::Hang,
              "it did not answer " + when + ", and neither ran nor waited for input for " +
                  std::to_string(facts.backstopMs) +
                  " ms of wall-clock time: it hangs, by the backstop's clock",
              true};
    case WaitOutcome::Crowded:
      return {ProblemKind::Bound, "it ran more than " + std::to_string(kMostWatchedProcesses) +
                                      " processes or " + std::to_string(kMostWatchedThreads) +
                                      " threads " + when +
                                      ", more than sparring watches: it is taken out"};
    case WaitOutcome::Starving:
      return {ProblemKind::Bound, "it ran more threads " + when +
                                      " than sparring can watch with the descriptors it may "
                                      "open (ulimit -n): it is taken out"};
    case WaitOutcome::OutputClosed:
      return {ProblemKind::Protocol,
              "it closed its standard output " + when + " and lives on: it can never answer"};
    // The status goes into the words but not into the choice of kind: a robot that exits 0 in the
    // middle of a battle is a Crash too.
    case WaitOutcome::Exited:
      return {ProblemKind::Crash,
              "it ended early, " + when + ": it " + describeStatus(facts.waitStatus)};
  }
  // The switch has no default, so a compiler that checks enum switches can point out an outcome
  // left without a case.
  return {};
}

// Here an exit is what was asked for, so Exited is judged by its status, while an outcome that
// left the robot running is an Exit problem whose words begin with the shared text in killed.
WaitProblem problemOfExit(ExitOutcome outcome, const WaitFacts& facts) {
  const std::string killed = "it did not exit after ExitRobot and was killed: ";
  int status = facts.waitStatus;
  switch (outcome) {
    case ExitOutcome::Interrupted:
    case ExitOutcome::Unwatched:
      return {};
    case ExitOutcome::Stuck:
      return {ProblemKind::Exit, killed + "it slept with nothing left to wake it"};
    case ExitOutcome::OverBudget:
      return {ProblemKind::Exit,
              killed + "it used more than " + std::to_string(facts.budgetMs) + " ms of CPU time"};
    case ExitOutcome::Backstop:
      return {ProblemKind::Exit,
              killed + "it was still there after " + std::to_string(facts.backstopMs) +
                  " ms of wall-clock time, by the backstop's clock",
              true};
    // Status 0 gives no problem; 1 << 8, an exit with code 1, gives Exit; a bare SIGABRT, a death
    // by signal, gives Crash.
    case ExitOutcome::Exited:
      if (exitedWith(status, 0)) return {};
      // A robot that crashed on its way out crashed.
      return {WIFSIGNALED(status) ? ProblemKind::Crash : ProblemKind::Exit,
              "after ExitRobot it " + describeStatus(status)};
  }
  return {};
}

}  // namespace sparring
