#pragma once
// The CPUs this process may run on: its affinity mask, which a batch
// system's allocation (a Slurm task's CPUs, a container's cpuset) or a
// user's taskset narrows. A league plays as many battles at a time as
// there are, each on one of them, so that it neither crowds a share of a
// machine nor asks for a CPU it was not given.

#include <vector>

namespace sparring {

/// The numbers of the CPUs we may run on, in order; never empty.
std::vector<int> usableCpus();

}  // namespace sparring
