// The CPUs this process may run on, and the one a battle keeps to.
#include "sparring/host/cpus.h"

#include <sched.h>
#include <unistd.h>

namespace sparring {

std::vector<int> usableCpus() {
  std::vector<int> cpus;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    }
  }
  if (cpus.empty()) {  // a mask beyond CPU_SETSIZE: number them as the machine does
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (int cpu = 0; cpu < (online > 0 ? online : 1); ++cpu) cpus.push_back(cpu);
  }
  return cpus;
}

bool keepToCpu(int cpu, CpuMask* before) {
  if (cpu < 0 || cpu >= CPU_SETSIZE ||
      sched_getaffinity(0, sizeof before->set, &before->set) != 0) {
    return false;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

void restoreCpus(const CpuMask& before) { sched_setaffinity(0, sizeof before.set, &before.set); }

}  // namespace sparring
