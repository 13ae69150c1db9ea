#pragma once
// Seats for boxes that a league's worker keeps from one battle to the
// next: for a robot, control groups made once, with a small process of
// ours resident in them that clones each of that robot's boxes' inits.
// A process is born into its parent's groups, so the init is never moved
// into them: on cgroup v1 that move takes the lock of every task's group
// for writing, and waits for a grace period of the kernel's, milliseconds
// each battle. The resident joins its groups once, when the seat is made.
//
// Nothing of a box outlives it: the init is cloned as a child of the
// worker's (CLONE_PARENT), into namespaces of its own, and all of the box
// ends with it, as a box made alone does. The groups' counts are taken
// before each box, so that a bound reached is told of that box alone; the
// resident is one task more in the pids group, its bound one higher. A
// seat is free when its resident is all that is in its groups.
//
// The resident holds the robot's plan, its words and its bounds, as they
// were when it was made; each box is sent its environment (the battle's
// seed is in it) and its descriptors over the seat's socket.

#include <sys/types.h>

#include <string>
#include <vector>

#include "sparring/host/box.h"

namespace sparring {

struct BoxSeat {
  std::string key;  ///< what it boxes: the plan but its environment, the words and bounds
  pid_t resident = -1;
  int channel = -1;  ///< a socket to the resident
  BoxGroups groups;
};

/// The seats of one worker. It holds at most kMostSeats; a box that finds
/// none free where it may make no more is made alone.
struct BoxSeats {
  std::vector<BoxSeat> seats;
  bool unavailable = false;  ///< no seat could be made here: every box is made alone
};
constexpr size_t kMostSeats = 32;

/// `startBox` in a free seat of `seats` for this box, made if there is none:
/// the init's pid, with `groups` the seat's, or -1 where no seat can take
/// it (no groups to be had, or too many seats), with `error` set if the
/// init was cloned and could not be let go.
pid_t startBoxInSeat(BoxSeats* seats, const BoxPlan& plan, const std::vector<std::string>& argv,
                     const BoxBounds& bounds, int in, int out, int err, int report,
                     BoxGroups* groups, std::string* error);

/// The residents' pids, which a worker keeps when it ends its strays.
std::vector<pid_t> residentsOf(const BoxSeats& seats);

/// Ends the residents and removes their groups.
void endSeats(BoxSeats* seats);

}  // namespace sparring
