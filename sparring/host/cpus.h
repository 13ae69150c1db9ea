#pragma once
// The CPUs this process may run on: its affinity mask, which a batch
// system's allocation (a Slurm task's CPUs, a container's cpuset) or a
// user's taskset narrows. A league plays as many battles at a time as
// there are, each on one of them, so that it neither crowds a share of a
// machine nor asks for a CPU it was not given; and a battle keeps to one of
// them where it is told to, or with one robot, to sparring's own.

#include <sched.h>

#include <vector>

namespace sparring {

/// The numbers of the CPUs we may run on, in order; never empty.
std::vector<int> usableCpus();

/// The CPUs this process may run on, as the system keeps them.
struct CpuMask {
  cpu_set_t set;
};

/// Keeps this process, and the robots it starts from now on, to CPU `cpu`;
/// `before` is told the CPUs it had, for `restoreCpus`. False if it cannot.
bool keepToCpu(int cpu, CpuMask* before);

/// Gives this process back the CPUs of `before`.
void restoreCpus(const CpuMask& before);

}  // namespace sparring
