#pragma once
// Seats for boxes that a league's worker keeps from one battle to the
// next: for a robot, control groups made once, with a small process of
// ours resident in them that makes that robot's boxes, each a battle ahead.
//
// A process is born into its parent's groups, so a box's init is never
// moved into them: on cgroup v1 that move takes the lock of every task's
// group for writing, and waits for a grace period of the kernel's,
// milliseconds each battle. The resident joins its groups once, when the
// seat is made.
//
// The resident makes once what its boxes share: a user namespace, mapped
// and limited (no user namespace may be made in it), the view of the files
// (all of it but each box's /tmp, /dev/shm and /proc), an empty network
// namespace (where its robot asked for no loopback of its own) and the
// box's part of the seccomp filter (docs/costs.md tells why nothing of one
// box reaches the next through them). Each box is made whole before its
// battle: the resident clones its init (CLONE_PARENT: a child of the
// worker's, as a box made alone is) and lets it go, and the init makes its
// namespaces and what is new in each box and gives up its privileges. Then
// it waits, a spare, for the robot's streams, the CPUs it is to run on and
// its environment (the battle's seed is in it). The resident hands the
// spare's order socket and reports pipe to the worker, which sends them
// straight to the init when its battle starts; the init then starts the robot as a box
// made alone does. So its battle waits for none of it. The resident makes
// a seat's next spare when the worker asks, once the battle that took the
// last is over, never beside a box that plays; a robot gets two seats,
// used in turn, so that its next spare is made while the battle after
// plays. A box whose robot ended alone in it is over when its init says
// so: its init ends off the battle's CPU, and is reaped later.
//
// Nothing of a box outlives it, and no box is used twice: all of it ends
// with its init. The groups' counts are taken before each box, so that a
// bound reached is told of that box alone; the resident is one task more
// in the pids group, its bound one higher.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sparring/box/box.h"

namespace sparring {

/// Where a seat's next box stands.
enum class SeatState {
  Making,  ///< its resident was asked for a spare, which has not come yet
  Ready,   ///< its spare is here, for the next box of its robot's
  Failed,  ///< its resident could not make a spare; `failure` says why
  Taken,   ///< its spare plays in the battle playing now
};

struct BoxSeat {
  std::string key;  ///< what it boxes: the plan but its environment, the words and bounds
  pid_t resident = -1;
  Fd channel;  ///< a socket to the resident
  BoxGroups groups;
  SeatState state = SeatState::Making;  ///< the first spare is made unasked
  SpareBox spare;                       ///< while Ready
  std::string failure;                  ///< while Failed
  uint64_t battle = 0;                  ///< the battle it was last taken in
  pid_t ending = 0;     ///< the init of its last box, over and ending off the battle's CPU
  long long tasks = 0;  ///< its boxes' bound of tasks
  bool roomy = false;   ///< its pids group's bound has room for an ending init beside its spare
};

/// A robot's box as planned in the first battle of a worker's that boxed it.
struct PlannedBox {
  std::string key;  ///< the robot's command but the battle's seed, and the folder it ran from
  BoxPlan plan;     ///< made without the seed
};

/// The seats of one worker. It holds at most kMostSeats; a box that finds
/// none free where it may make no more is made alone.
struct BoxSeats {
  std::vector<BoxSeat> seats;
  std::vector<PlannedBox> plans;  ///< each robot's box, planned once (`planOnce`)
  std::vector<int> cpus;          ///< where residents make spares; empty: where the worker ran then
  uint64_t battle = 1;            ///< the battle playing now, counted by `freeSeats`
  bool unavailable = false;       ///< no seat could be made here: every box is made alone
};
constexpr size_t kMostSeats = 32;

/// What came of starting a box in a seat.
enum class Seated {
  Started,  ///< its init runs the robot, or its reports tell why not
  NoSeat,   ///< no seat can take it (no groups to be had, or too many seats)
  Failed,   ///< its init could not be made: `error` says why
};

/// Starts the box of `plan`, `argv` and `bounds` in a free seat of `seats`
/// for it, made if need be, with `streams` (the robot's standard input,
/// output and error): `init` its init's pid, with `reports` the pipe it
/// reports on and `groups` the seat's.
Seated startBoxInSeat(BoxSeats* seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                      const BoxBounds& bounds, const int* streams, pid_t* init, Fd* reports,
                      BoxGroups* groups, std::string* error);

/// Plans the box of `robot`, started from `cwd`, as `planBox` does with
/// sparring's environment, but once for each robot of the worker's: the
/// folders it sees, its program and its environment are the same in every
/// battle but for the seed, which is put in each time.
bool planOnce(BoxSeats* seats, const RobotCommand& robot, const std::string& cwd, BoxPlan* plan,
              std::string* error);

/// Tells the seat of `groups` that its box is over but its init, `init`,
/// is still ending; it is reaped before the seat's next box is handed out,
/// so that it is never counted among that box's tasks.
void boxEnding(BoxSeats* seats, const BoxGroups& groups, pid_t init);

/// Frees every seat taken, once the battle's boxes are over, and has
/// their next spares made; reaps the ending inits that have ended.
void freeSeats(BoxSeats* seats);

/// Whether `pid` is a seat's: its resident, a spare's init, or an init
/// still ending.
bool isSeated(const BoxSeats& seats, pid_t pid);

/// Ends the residents and their spares, and removes their groups; for
/// when no box plays, as it reaps every child of ours that has ended.
void endSeats(BoxSeats* seats);

}  // namespace sparring
