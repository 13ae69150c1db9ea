#!/usr/bin/env python3
"""A starter robot: it drives, turns its radar round, and shoots at what it sees.

The arena writes one message a line to its standard input; it answers with
commands on its standard output, each line flushed at once.
"""
import sys


def send(*lines):
    for line in lines:
        sys.stdout.write(line + "\n")
    sys.stdout.flush()  # a line held back in a buffer is a line never answered


# The two option lines come first, before it reads anything: the arena
# takes them as the robot's greeting.
send("RobotOption 3 0", "RobotOption 1 2")

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    message, args = words[0], words[1:]
    if message == "Initialize" and args == ["1"]:
        send("Name STARTER-PY", "Colour 3366FF 000000")
    elif message == "GameStarts":
        send("Accelerate 1")
    elif message == "Radar" and len(args) == 3:
        distance, what = float(args[0]), int(args[1])
        if what == 0:  # a robot (or the target) ahead
            send("Shoot 2")
        elif what == 2 and distance < 3:  # a wall close ahead: turn away
            send("RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1")
        elif what == 3:  # a cookie: towards it
            send("RotateAmount 1 30 " + args[2])
    elif message == "Collision":
        send("Accelerate 1")
    elif message == "Warning":
        print("the arena warns: " + " ".join(args), file=sys.stderr, flush=True)
    elif message == "ExitRobot":
        break
