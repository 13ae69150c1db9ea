#pragma once
// A box's control groups: its memory and its tasks bounded for all its
// processes together, where the machine lets sparring make a group below
// its own (cgroup v1's memory and pids controllers, or v2's with both
// given to the subtree). Where it may not, the box falls back to rlimits:
// memory per process (RLIMIT_DATA), tasks for the whole box (RLIMIT_NPROC,
// which the kernel counts in the box's own user namespace). Which of them
// holds is said, never assumed: `enforcement` names it for result.json.

#include <sys/types.h>

#include <string>

#include "sparring/process/robot_command.h"

namespace sparring {

struct BoxGroups {
  std::string memory;  ///< the folder of its memory group; "" if none could be made
  std::string tasks;   ///< of its pids group (in v2 the same folder)
  bool unified = false;
  int resident = 0;   ///< tasks in the pids group that are not the box's: a seat's resident
  bool kept = false;  ///< a seat's, kept for its next box: not removed with this one
  long long oomKillsBefore = 0;  ///< the counts of bounds reached before this box
  long long taskMaxesBefore = 0;
};

/// How each bound of a box is enforced, in words.
struct BoxEnforcement {
  std::string memory, tasks, files, tmp;
  std::string network;  ///< the network it has (box_filter.h's networkWords)
};

/// Makes the groups of one box with `bounds` written in them, its tasks'
/// bound raised by `resident` (tasks of ours that live in them); a group
/// that cannot be made is left "".
BoxGroups makeGroups(const BoxBounds& bounds, int resident = 0);

/// Moves `pid` into the groups; a group it cannot join is dropped.
void joinGroups(BoxGroups* groups, pid_t pid);

/// What holds each bound, given the groups the box got.
BoxEnforcement enforcementOf(const BoxGroups& groups, const BoxBounds& bounds);

/// A bound that a box's processes can run into and live on.
enum class BoxBound { None, Memory, Tasks };

/// Takes the counts of bounds reached in groups kept from earlier boxes,
/// so that `boundReached` tells of the next box's alone.
void countBefore(BoxGroups* groups);

/// The bound the box's processes ran into.
BoxBound boundReached(const BoxGroups& groups);

/// The tasks in the pids group now, or -1 where it has none.
int tasksIn(const BoxGroups& groups);

/// Removes the groups, once nothing is left in them; kept groups stay.
void removeGroups(BoxGroups* groups);

/// Removes the empty groups that a sparring killed outright left behind.
void removeStaleGroups();

}  // namespace sparring
