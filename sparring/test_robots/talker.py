#!/usr/bin/env python3
# A test robot that plays like the plain one and writes what it reads to its
# log, standard error, as a robot's author does while finding out what it
# does.
import sys

from answer import OPTIONS, answer

for option in OPTIONS:
    print(option, flush=True)
for line in sys.stdin:
    print("read:", line.strip(), file=sys.stderr, flush=True)
    if line.strip() == "ExitRobot":
        break
    for command in answer(line, "TALKER-PY"):
        print(command, flush=True)
