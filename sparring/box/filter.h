#pragma once
// What a boxed robot may not ask of the kernel, beyond what its namespaces
// and its user already deny it: a seccomp filter and a Landlock domain,
// for it and everything it starts. The filter comes in two parts: the
// box's, which its init takes on before the robot starts (or a seat's
// resident, once, for every box it makes, which inherit it), and the
// robot's own, which the robot's process takes on with the Landlock domain
// as the last thing before its exec: the kernel prepares the box's large
// part once a seat, the robot's small part for each robot.
//
// The filter refuses, by a table of rules:
// - where the box has no network namespace of its own (the default), any
//   socket but a Unix one, and io_uring: it shares the machine's network
//   namespace, and reaches nothing through it;
// - the kernel's keyrings (add_key, request_key, keyctl), which no
//   namespace separates: a key added in one box would be read in another;
// - moving off the CPUs the box was given (sched_setaffinity);
// - reaching its init: limits, priorities and scheduling of pid 1, and
//   priorities by group or by user, which take in the init too;
// - system calls of another architecture (32-bit or x32 ones), which
//   would go round every rule above.
// The Landlock domain, where the kernel has it, scopes abstract Unix
// sockets and signals to the box, and refuses connecting to a Unix socket
// by its path unless the box made it: a socket of a process outside, in a
// folder bound into the box, cannot be reached.
//
// A refused call fails with an error, as on a kernel without it: nothing
// an honest runtime (a JVM, Node.js, Go, Python, multiprocessing) calls is
// among them.

#include <linux/filter.h>

#include <string>
#include <vector>

namespace sparring {

/// One rule of the filter: system call `number` fails with `error`,
/// always, or only where its argument `arg` compares to `value` as `when`
/// says (`arg` -1: always).
struct SyscallRule {
  enum When { Always, Equals, NotEquals };
  long number;
  int error;
  int arg = -1;
  When when = Always;
  unsigned value = 0;
};

/// The rules of a robot's box; one with no network of its own (not
/// `ownNetwork`) is also refused every socket but a Unix one, and io_uring,
/// which would make sockets round the filter. They are those of the box's
/// part and those of the robot's own.
std::vector<SyscallRule> robotSyscallRules(bool ownNetwork);

/// The rules of the box's part: all but those an init needs to call until
/// its robot starts.
std::vector<SyscallRule> boxSyscallRules(bool ownNetwork);

/// The rules of the robot's own part: moving off its CPUs, which its init
/// does to start it on its battle's.
std::vector<SyscallRule> robotOwnRules();

/// Takes the box's part on, in a box's init or a seat's resident, which
/// hold the privileges of their user namespace or have no_new_privs set.
/// False with errno set if it cannot be.
bool takeOnBoxFilter(bool ownNetwork);

/// The filter program of `rules`: any call that no rule refuses is allowed.
std::vector<sock_filter> filterProgram(const std::vector<SyscallRule>& rules);

/// What the robot's process takes on before its exec, made beforehand by
/// its init, so that the process makes system calls only.
struct Confinement {
  std::vector<sock_filter> program;  ///< the robot's own part of the filter
  int landlock = -1;  ///< the Landlock ruleset's descriptor; -1 where the kernel has none
  int landlockAbi = 0;
};

/// Makes what a robot's process takes on: the robot's own part of the
/// filter and the Landlock ruleset, whose descriptor is closed on exec.
Confinement makeConfinement();

/// Takes `confinement` on, in the process that is to exec: system calls
/// only. False with errno set if it cannot be. Needs no_new_privs set.
bool takeOnConfinement(const Confinement& confinement);

/// In words, for result.json: the network a box has, and what keeps its
/// Unix sockets in it.
std::string networkWords(bool ownNetwork, int landlockAbi);

/// The kernel's Landlock ABI here; 0 where it has none.
int landlockAbi();

}  // namespace sparring
