#pragma once
// The lockstep wait. After a round of messages the world may move only when
// every robot that was sent something has read all of it and waits for
// input again, whatever it is written in and however it waits: in read(2),
// in poll, select or epoll, on another thread, in a runtime's event loop.
// On Linux this is told without any guess about timing. A robot waits when
//  - its input pipe is empty and its output pipe has been drained, and
//  - three passes over all its threads, and those of every process it
//    started (the interpreter behind a script or a shim, a coprocess),
//    read every thread's scheduling counts, then every thread's state,
//    then every count again, and find all asleep and no count moved:
//    there was then a moment when none ran and none was about to, for a
//    thread another has woken shows as running until it has run,
//  - no thread sleeps on a timer due within kShortTimerNs (1 ms): such a
//    sleep is part of the answer (a collector's or a safepoint's back-off,
//    a robot's short pause), nor a Java virtual machine's VM thread on one
//    due within kVmExitStepNs (10 ms), its steps on its way out, and
//  - before its first line, no thread sleeps on a timer at all, unless one
//    waits for its input: a timer then is its start-up (a wrapper's
//    `sleep`, a pause before it speaks),
// and, after those passes, both output pipes are still empty. A longer
// timer counts as waiting: runtimes keep such timers for ever (a virtual
// machine's periodic tasks and compilers, Go's sysmon once it has backed
// off), and a robot asleep on one in the middle of an answer has what it
// writes later counted for the next round.
//
// A sleeping thread's system call, read from /proc/PID/task/TID/syscall,
// proves that it is off its CPU and tells its timer; where we may not read
// it (a robot that forbids tracing, run as an ordinary user) a thread's
// state is taken at its word once it is off its CPU's queue, and every
// sleep counts as one without a timer. A robot of one thread in one
// process that we may trace, blocked reading its input pipe, is proven
// waiting with a few reads: its CPU clock, that it is still alone, its
// call, its clock again.
//
// Verdicts are not taken from the clock: each wait is a budget of the
// robot's own CPU time (`cpuMs`, over all its processes; `startMs` for its
// start, until it first waits for input), so a robot that a busy machine
// gives little CPU is not taken for one that hangs, and one that answers
// having used more is over it however late we looked. The wall
// clock is only a far backstop (`backstopMs`), for a robot that neither
// runs nor waits: stopped, stuck in the kernel, or asleep on a timer with
// its input unread. It counts only the time in which no thread of the
// robot ran or was ready to run, so a loaded machine never brings it
// nearer.
//
// The wait itself sleeps in poll(2) on the robots' output pipes, and looks
// at /proc only when a robot has gone quiet, backing off when it is still
// busy so that many robots on few cores are not starved by the looking;
// with a core for every robot it first looks again at once for a moment.

#include <signal.h>

#include <vector>

#include "sparring/host/robot_link.h"

namespace sparring {

/// A timer due within this long is part of the answer.
constexpr long long kShortTimerNs = 1000000;
/// A Java virtual machine's VM thread on a timer due within this long is on
/// its way out, and that is part of the answer too.
constexpr long long kVmExitStepNs = 10000000;

struct WaitLimits {
  long long cpuMs = 5000;  ///< CPU time a robot may use in one wait
  /// wall-clock time a robot may spend in a wait neither running, nor ready
  /// to run, nor waiting for input
  long long backstopMs = 60000;
  /// CPU time a robot may use to start, until it is first seen waiting for
  /// input: an interpreter's or a virtual machine's start, or a chain of
  /// wrappers, costs far more than a round, and more again on a busy machine.
  long long startMs = 30000;
};

/// OutputClosed: it closed its standard output and sleeps on, so it can
/// never answer.
enum class WaitOutcome {
  Waiting,
  Exited,
  OverBudget,
  Backstop,
  Flooded,
  OutputClosed,
  Interrupted,
  Unwatched,  ///< at the backstop, unseen for want of descriptors: the host's failure
  Crowded,    ///< it has more processes or threads than the watch takes: never proven waiting
  Starving    ///< its threads need more descriptors to watch than sparring may open
};

/// Waits for every robot in `links` until it waits for input, has exited,
/// has flooded, has used up its CPU budget, or the backstop has passed
/// (Unwatched if all that while it could not be watched for want of
/// descriptors);
/// each one's lines are collected in its `received`, and its think time in
/// the wait, if it was seen waiting at its end, in its watch's `thinkNs`
/// (-1 if not). `stop`, when set,
/// ends the wait with Interrupted for every robot not yet settled.
/// `maySpin` when there is a core for every robot: the first moments of the
/// wait then look again at once instead of sleeping.
std::vector<WaitOutcome> awaitRobots(const std::vector<RobotLink*>& links, const WaitLimits& limits,
                                     const volatile sig_atomic_t* stop, bool maySpin);
/// The same, the outcomes into `outcomes`, whose room is kept.
void awaitRobots(const std::vector<RobotLink*>& links, const WaitLimits& limits,
                 const volatile sig_atomic_t* stop, bool maySpin,
                 std::vector<WaitOutcome>* outcomes);

enum class ExitOutcome { Exited, Stuck, OverBudget, Backstop, Interrupted, Unwatched };

/// Closes the robot's input and waits for it to end, collecting its last
/// lines, then ends what it started. It is killed once it sleeps with
/// nothing left to wake it (Stuck), once it has used up its CPU budget, at
/// the backstop, or at once when `stop` is set; its wait status is then not
/// to be had.
ExitOutcome awaitExit(RobotLink* link, const WaitLimits& limits, const volatile sig_atomic_t* stop);

/// One look at whether the robot waits for input; with its input closed,
/// whether it waits for nothing at all, not even a timer. `ended`, when
/// given, is told whether the robot's own process has ended (and waits to
/// be reaped; in a box, or has been, by its init, which ends next). When it waits, its think time
/// since it last did goes into its watch's `thinkNs`.
bool waitsForInput(RobotLink* link, bool* ended = nullptr);

/// Adds to the robot's watch's `cpuNs` the CPU time its processes used
/// since the last sample (listing them first if they are not yet).
void sampleCpu(RobotLink* link);

}  // namespace sparring
