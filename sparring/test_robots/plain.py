#!/usr/bin/env python3
# A test robot that waits for input in a plain blocking read.
import sys

from answer import OPTIONS, answer

for option in OPTIONS:
    print(option, flush=True)
for line in sys.stdin:
    if line.strip() == "ExitRobot":
        sys.exit(0)
    for command in answer(line, "PLAIN-PY"):
        print(command, flush=True)
