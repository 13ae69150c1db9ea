#!/usr/bin/env python3
"""A test robot in Python that ends in its 11th tick, as its word says:
exit (status 3), signal (SIGSEGV) or close (its output, then status 4)."""
import os
import signal
import sys

print("RobotOption 3 0\nRobotOption 1 2", flush=True)
ticks = 0
for line in sys.stdin:
    words = line.split()
    if words[0] == "ExitRobot":
        sys.exit(0)
    if words[0] == "Initialize":
        print("Name ENDER\nColour 66AA33 000000", flush=True)
    if words[0] == "Radar":
        ticks += 1
        if ticks == 11:
            if sys.argv[1] == "exit":
                os._exit(3)
            if sys.argv[1] == "signal":
                os.kill(os.getpid(), signal.SIGSEGV)
            if sys.argv[1] == "close":
                os.close(1)
                os._exit(4)
        print("Accelerate 0.5", flush=True)
