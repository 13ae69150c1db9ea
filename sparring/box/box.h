#pragma once
// A box of its own for a robot: new user, PID, mount, IPC, UTS and cgroup
// namespaces (and a network namespace where its plan asks for one), made
// with clone(2) by any user, with no setuid program.
//
// The box's first process is a small init of ours, pid 1 inside. It waits
// for sparring to write its id maps and put it in its control groups, then
// makes the robot's view of the files (the plan's folders bound read-only at
// their own paths, a private /tmp of bounded size, /dev's harmless devices,
// a /proc of the box alone, the machine's counters masked) and pivots into
// it, brings up its loopback where it has a network of its own, limits the
// namespaces and per-user counts of its user namespace, gives up every
// privilege and starts the robot as an ordinary process, pid 2, in a
// session of its own with no terminal, with only its three pipes and the
// plan's environment, its bounds and its filter taken on (box_filter.h).
// Then it reaps whatever is orphaned inside, and when the robot ends it
// reports the robot's wait status and ends, which ends every process left
// in the box. It ends too, with all inside, when sparring does, however
// sparring ends.
//
// Inside, a robot run by root is the user nobody; by anyone else, that
// user. It cannot see, signal or trace anything outside, and init ignores
// whatever it sends it. From outside sparring still reads every /proc file
// of every process inside, as the lockstep needs.
//
// Init reports on a pipe, in records: the robot started, or could not be
// (which step failed, and its errno); later how the robot ended.
//
// In a league, a box is made a battle ahead, as a spare whose robot's
// streams come later (box_seats.h); it is the same box.

#include <sched.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "sparring/box/groups.h"
#include "sparring/box/plan.h"

namespace sparring {

/// One report of a box's init.
struct BoxReport {
  enum Kind : int { Started, NoFolder, NoExec, NoBox, Ended };
  int kind = NoBox;
  int code = 0;         ///< an errno; for Ended the robot's wait status
  int left = 0;         ///< for Ended: 1 if any process is still in the box, to end with it
  char step[112] = {};  ///< for NoBox: what it was doing
};

/// Starts a box of `plan` with `argv` (argv[0] its program) bounded by
/// `bounds`, with `in`, `out` and `err` as the robot's standard streams;
/// init's reports go to `report`. Returns init's pid, with `groups` the
/// control groups it is in, or -1 with `error` set.
pid_t startBox(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
               int in, int out, int err, int report, BoxGroups* groups, std::string* error);

/// The descriptors a box's init is made with: the robot's three streams,
/// the pipe it reports on, and the pipe on which sparring lets it go. A
/// spare's init, made before its battle, has `ctl` instead of the streams:
/// it makes its box and then waits there for a `boxOrder` with the streams.
struct BoxStreams {
  int in, out, err, report, go;
  int ctl = -1;
};

/// The first half of `startBox`, for whoever makes the init: clones it,
/// into the box's namespaces and, with `flags`' CLONE_PARENT, as a child
/// of this process's parent, where it waits for `letBoxGo`. Its pid, or -1
/// with errno set.
pid_t cloneInit(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
                const BoxGroups& groups, const BoxStreams& streams, int flags);

/// The second half, in sparring: writes the init's id maps and lets it go
/// on `go`, which it closes. False, with `error` set and the init killed
/// and reaped, if it cannot.
bool letBoxGo(pid_t pid, int go, std::string* error);

/// What a spare's init is sent with the robot's three streams: the CPUs
/// the robot is to run on and its environment (NAME=VALUE).
std::string boxOrder(const cpu_set_t& cpus, const std::vector<std::string>& environment);
bool readBoxOrder(const std::string& text, cpu_set_t* cpus, std::vector<std::string>* environment);

/// What sparring says when no box can be cloned, for `code`, an errno.
std::string cannotClone(int code);

/// Whether a box can be made here: false, with `error` saying why and what
/// to do, where user namespaces are not to be had.
bool boxesWork(std::string* error);

}  // namespace sparring
