#pragma once
// Keeping what robots start from outliving them. A robot may start
// processes of its own, in its process group or in sessions of their own,
// and they may outlive their parents. Each sparring process takes in the
// orphans below it (a child subreaper), so that whatever a robot started
// stays a descendant of sparring, and ends them all: a robot's whole tree
// when the robot is taken out, every stray at the end of a battle. Every
// run of sparring is two processes: a guard, which is what the user started,
// and below it the one that plays, in a process group of its own. Should the
// guard be killed outright, alone or with its whole process group, the
// player is told (SIGTERM) and ends its robots as on any stop; should the
// player be killed outright, what it had started is reparented to the guard,
// which ends it all. Only both killed outright at once leave what robots
// started to run on: the system has no way to end a tree whose every
// watcher is gone but a PID namespace, which would change what a robot
// sees of its own pid. Unboxed (--no-box), nothing of this changes what a
// robot sees of itself: its pid, uid, parent and /proc stay those of an
// ordinary child process; a boxed robot has a PID namespace of its own,
// whose init ends all in it (box.h).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace sparring {

/// Waits for the child `pid` to end, and reaps it, its wait status into
/// `status` where it is given; its pid, or -1 (ECHILD where it is not ours).
pid_t reap(pid_t pid, int* status);

/// Makes orphans below this process its children rather than init's.
void becomeReaper();

/// In a child just forked from `parent`: asks for `signal` when the parent
/// ends, and tells whether the parent is still the one it was forked from
/// (it may have ended before the asking).
bool followParent(pid_t parent, int signal);

/// The processes `pid` started that are still its children.
std::vector<pid_t> childrenOf(pid_t pid);

/// The pids in a text of /proc's children lists ("12 345 ").
std::vector<pid_t> pidsIn(const std::string& text);

/// Ends `root` and every process below it, whatever their session or
/// group: they are stopped first, top down, so that none can start another
/// while they are found, then killed. Reaps nothing.
void endTree(pid_t root);

/// Ends every child of this process but those in `keep` and those that
/// `keeps` holds to, and everything below them, and reaps them.
void endStrays(const std::vector<pid_t>& keep, const std::function<bool(pid_t)>& keeps = nullptr);

/// Runs `play` in a child process, this one staying behind as its guard,
/// and returns its exit status as a shell gives it (128 and the signal for
/// one that a signal ended). SIGINT, SIGTERM and SIGHUP to the guard are
/// passed on to the player.
int runGuarded(const std::function<int()>& play);

}  // namespace sparring
