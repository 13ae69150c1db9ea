#!/usr/bin/env python3
# A test robot named for the CPUs it may run on, as "CPUS-0-1".
import os
import sys

from answer import OPTIONS, answer

name = "CPUS-" + "-".join(str(cpu) for cpu in sorted(os.sched_getaffinity(0)))
for option in OPTIONS:
    print(option, flush=True)
for line in sys.stdin:
    if line.strip() == "ExitRobot":
        sys.exit(0)
    for command in answer(line, name):
        print(command, flush=True)
