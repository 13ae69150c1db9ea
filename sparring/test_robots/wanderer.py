#!/usr/bin/env python3
# A test robot that only drives about and never shoots: battles of it last
# as long as they are let.
import sys

from answer import OPTIONS

for option in OPTIONS:
    print(option, flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "ExitRobot":
        sys.exit(0)
    if words[0] == "Initialize" and words[1:] == ["1"]:
        print("Name WANDERER", flush=True)
        print("Colour 999999 000000", flush=True)
    elif words[0] == "GameStarts":
        print("Accelerate 0.3", flush=True)
    elif words[0] == "Radar" and len(words) == 4 and words[2] != "3" and float(words[1]) < 3:
        print("RotateAmount 1 45 2", flush=True)
