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
// and, after those passes, both output pipes are still empty. Two kinds of
// "asleep" are not taken at their word: a thread preempted on its way to
// sleep still shows as sleeping (where we may read it, one counts only once
// it is off its CPU's queue), and a process that has just ended has maybe
// not yet woken its parent (the states are then read once more). Only
// /proc files that need no privilege beyond the robot's own are read, so it
// works as any user. A robot asleep on a timer in the middle of its answer
// looks like one that waits; what it writes later counts for the next round.
//
// The wait itself sleeps in poll(2) on the robots' output pipes, and looks
// at /proc only when a robot has gone quiet, backing off when it is still
// busy so that many robots on few cores are not starved by the looking;
// with a core for every robot it first looks again at once for a moment.

#include <signal.h>

#include <vector>

#include "sparring/robot_link.h"

namespace sparring {

enum class WaitOutcome { Waiting, Exited, TimedOut, Flooded, Interrupted };

/// Waits for every robot in `links` until it waits for input, has exited,
/// has flooded, or `deadlineMs` has passed; each one's lines are collected
/// in its `received`. `stop`, when set, ends the wait with Interrupted for
/// every robot not yet settled. `maySpin` when there is a core for every
/// robot: the first moments of the wait then look again at once instead of
/// sleeping.
std::vector<WaitOutcome> awaitRobots(const std::vector<RobotLink*>& links, int deadlineMs,
                                     const volatile sig_atomic_t* stop, bool maySpin);

/// One look at whether the robot waits for input; `ended`, when given, is
/// told whether the robot's own process has ended (and waits to be reaped).
/// When it waits, its think time since it last did goes into `thinkNs`.
bool waitsForInput(RobotLink* link, bool* ended = nullptr);

}  // namespace sparring
