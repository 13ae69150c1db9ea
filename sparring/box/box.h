#pragma once
// A box of its own for a robot: new PID, mount, IPC, UTS and cgroup
// namespaces, in a user namespace and a network namespace that no other box
// uses while it plays, made with clone(2) by any user, with no setuid
// program.
//
// The box's first process is a small init of ours, pid 1 inside. Made
// alone, it waits for sparring to write its id maps and put it in its
// control groups, limits the namespaces and per-user counts of its user
// namespace, and makes the robot's view of the files (the plan's folders
// bound read-only at their own paths, /dev's harmless devices, the
// machine's name masked) and pivots into it. Made in a seat (seats.h), it
// is born in its seat's groups, user namespace, network namespace and view,
// which the seat's resident made once. Either way it then makes what is
// new in every box (a private /tmp of bounded size, also /dev/shm, a /proc
// of the box alone with the machine's counters masked), brings up its
// loopback where its robot asked for one, gives up every privilege, takes
// on the box's part of the filter (filter.h; a seat's resident took it on
// for all its boxes) and starts the robot as an ordinary process, pid 2,
// in a session of its own with no terminal, with only its three pipes and
// the plan's environment, its bounds, its Landlock domain and its own part
// of the filter taken on. Then it reaps whatever is orphaned inside, and
// when the robot ends it reports the robot's wait status and ends, which
// ends every process left in the box. It ends too, with all inside, when
// sparring does, however sparring ends.
//
// Inside, a robot run by root is the user nobody; by anyone else, that
// user. It cannot see, signal or trace anything outside, and init ignores
// whatever it sends it. From outside sparring still reads every /proc file
// of every process inside, as the lockstep needs.
//
// Every box is made the same way: first whole, as a spare whose init
// waits in it for its robot's streams, then started. A box made alone is
// a spare made and started at once; a league's worker has each seat's
// next spare made a battle ahead (seats.h).
//
// The processes of a box, by role:
//
//   process   made by              lives in           does
//   --------  -------------------  -----------------  ------------------------------------
//   sparring  the user             the host           plays the battle; holds the robot's
//                                                     streams and its init's reports
//   resident  sparring, a seat's   the seat's groups  makes the seat's spares, one a time
//   init      sparring, or the     the box: pid 1     makes the box, starts the robot,
//             resident as its                         reaps what is orphaned in it, and
//             sibling                                 reports the robot's end
//   robot     init                 the box: pid 2     the user's program and all it starts
//
// And the channels between them:
//
//   channel   from -> to             carries
//   --------  ---------------------  ------------------------------------------------
//   order     maker -> init          a go, once the init's id maps are written and
//             sparring -> init       its groups joined; then the robot's three streams,
//                                    its CPUs and its environment
//   reports   init -> sparring       BoxReport records: started or why not; the end
//   exec      robot -> init          the step its exec failed at, and the errno
//   seat      sparring <-> resident  'N' asks for a spare; a SpareMade answers, with
//                                    the spare's order socket and reports pipe
//   streams   sparring <-> robot     its standard input, output and error
//
// The init is pid 1 of its PID namespace, so its end, however it comes,
// ends every process in the box; its parent death signal ends it when
// sparring ends. No box is used twice.

#include <sched.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "sparring/box/groups.h"
#include "sparring/box/plan.h"
#include "sparring/process/descriptors.h"

namespace sparring {

/// What a box's init reports.
enum class BoxReportKind : int32_t {
  Started,   ///< the robot runs
  NoFolder,  ///< it could not enter the robot's folder
  NoExec,    ///< the robot's exec failed
  NoBox,     ///< a step of making the box failed
  Ended,     ///< the robot ended
};

/// One report of a box's init.
struct BoxReport {
  BoxReportKind kind = BoxReportKind::NoBox;
  int32_t code = 0;     ///< an errno; for Ended the robot's wait status
  int32_t left = 0;     ///< for Ended: 1 if any process is still in the box, to end with it
  char step[112] = {};  ///< for NoBox: what it was doing
};

/// A box made whole, its init waiting in it for its robot's streams.
struct SpareBox {
  pid_t init = -1;
  Fd order;    ///< where it is sent them (`startSpare`)
  Fd reports;  ///< where its init reports
};

/// Where a box's init is born: a child of ours, moved into its groups
/// before it goes on; or, made by a seat's resident, which lives in the
/// groups, a child of the resident's parent (CLONE_PARENT), born in them.
enum class InitBirth { Child, Sibling };

/// Makes a box of `plan`, `argv` (argv[0] its program) and `bounds`:
/// clones its init, writes its id maps and lets it go make its box, where
/// it waits for `startSpare`. False, with `error` and errno set, where no
/// init can be made or let go; should the box fail later, its reports tell why.
bool makeSpareBox(const BoxPlan& plan, const std::vector<std::string>& argv,
                  const BoxBounds& bounds, BoxGroups* groups, InitBirth birth, SpareBox* spare,
                  std::string* error);

/// Starts the robot of `spare`: sends its init `streams` (the robot's
/// standard input, output and error), the CPUs it is to run on and its
/// environment, and closes the order socket. False if the init is gone;
/// its reports tell why.
bool startSpare(SpareBox* spare, const cpu_set_t& cpus, const std::vector<std::string>& environment,
                const int* streams);

/// A box made alone: made and started at once, as a seat's spare is, on
/// the CPUs this process runs on, in control groups of its own (`groups`).
/// Its init's pid, with `reports` where it reports, or -1 with `error` and
/// errno set.
pid_t startBox(const BoxPlan& plan, const std::vector<std::string>& argv, const BoxBounds& bounds,
               const int* streams, Fd* reports, BoxGroups* groups, std::string* error);

/// In a seat's resident, in user and mount namespaces of its own: makes
/// the view of the files that the seat's boxes share, every part of it but
/// their /tmp, /dev/shm and /proc, and moves into it. False, with
/// `failure` saying what it was doing and errno set, if it cannot.
bool makeSharedView(const BoxPlan& plan, std::string* failure);

/// Writes the id maps of the user namespace of the process whose /proc
/// folder is `proc`, made by `uid` and `gid`: root keeps its own ids and
/// has nobody's besides; anyone else has their own alone.
bool writeIdMaps(const std::string& proc, uid_t uid, gid_t gid, std::string* error);

/// The steps a box's init takes, by name, in their order.
std::vector<std::string> initSteps();

/// What sparring says when no box can be cloned, for `code`, an errno.
std::string cannotClone(int code);

/// Whether a box can be made here: false, with `error` saying why and what
/// to do, where user namespaces are not to be had.
bool boxesWork(std::string* error);

}  // namespace sparring
