#pragma once
// What a box shows and allows of the kernel's machine-wide state, set by
// its init while it still holds the privileges of its own namespaces.
//
// - Counts: the box's user namespace gets limits of its own on what the
//   kernel counts per user (inotify instances and watches) and on new
//   namespaces of every kind, which are 0: no nested user namespace, so
//   nothing that only a namespace's root may do (mounts, addresses,
//   routes, devices) is within the robot's reach. These counts are charged
//   up the chain of namespaces, so the robot takes at most its share of
//   the user's.
// - Masks: /proc's machine-wide counters (CPU times, loads, interrupts,
//   pressure, the scheduler's and disks' statistics) are over-mounted with
//   still copies, so that no robot reads another's work from them, and so
//   is the machine's name in /etc. What a runtime sizes itself by
//   (meminfo, the CPUs it may run on) is left.

#include <string>
#include <utility>
#include <vector>

namespace sparring {

/// The per-user namespace limits a box's user namespace gets: each a file
/// below /proc/sys/user, and its value.
const std::vector<std::pair<const char*, int>>& boxNamespaceLimits();

/// Writes them below `proc` (its /proc); false, errno set, at the first
/// that the kernel has but refuses. Those it does not have are skipped.
/// For a seat's user namespace, whose resident makes each box's other
/// namespaces, only new user namespaces are 0: the others are made with
/// privileges that no robot holds.
bool limitNamespaceCounts(const std::string& proc, bool forSeat);

/// A file of the box that is masked, with the still text that stands in
/// for it, or a folder, masked empty.
struct FileMask {
  const char* path;  ///< below the box's root
  std::string text;
  bool folder = false;
};
std::vector<FileMask> fileMasks(int cpus);

/// Makes the still copies of `fileMasks` in `store`, an empty folder, on a
/// small tmpfs of their own that is then made read-only and closed to all.
/// False, errno set, if it cannot be made.
bool makeMaskStore(const std::string& store, int cpus);

/// Masks those of `fileMasks` below `part` ("proc/", say) in the root at
/// `root` with their copies in `store`, each bound over what it masks:
/// read-only, as their store is. False, errno set, if one cannot be; one
/// the machine lacks is skipped.
bool maskFiles(const std::string& root, const std::string& store, const std::string& part,
               int cpus);

}  // namespace sparring
