#pragma once
// Starting a child that is to exec at once, at the least cost: it shares
// our memory, as vfork(2)'s child does, so that none of it is copied or
// marked copy-on-write, and we wait, stopped, until it has run its exec or
// ended. A fork's cost grows with the memory of the process that forks; a
// league's worker, or a box's init, is a copy of sparring with all of its.

#include <sys/types.h>

#include <functional>

namespace sparring {

/// Runs `run` in a new child that shares this process's memory until it
/// runs an exec or ends, on a stack of its own. `run` may only make system
/// calls (no allocation, no change to anything of ours but through them) and
/// must end in an exec or _exit; it ends in _exit(127) if it returns. The
/// child's pid, or -1 with errno set. (Under the sanitizers, whose checks
/// would run in the child on our memory, it is an ordinary fork.)
pid_t spawnChild(const std::function<void()>& run);

}  // namespace sparring
