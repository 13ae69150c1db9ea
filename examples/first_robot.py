#!/usr/bin/env python3
"""A first robot: it drives, turns towards the robots its radar sees and
fires where a moving one will be when the shot gets there.

The arena writes one message a line to its standard input; it answers with
commands on its standard output, each line flushed at once.
"""
import math
import sys


def send(*lines):
    for line in lines:
        sys.stdout.write(line + "\n")
    sys.stdout.flush()  # a line held back in a buffer is a line never answered


# The two option lines come first, before it reads anything: the arena
# takes them as the robot's greeting.
send("RobotOption 3 0", "RobotOption 1 2")

radar = None  # this tick's sighting, kept until Coordinates says where we are
last = None   # where it saw a robot in the tick before, if it did
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    message, args = words[0], words[1:]
    if message == "Initialize" and args == ["1"]:
        send("Name FIRST", "Colour 3366FF 000000")
    elif message == "GameStarts":
        send("Accelerate 1")
        last = None
    elif message == "Radar" and len(args) == 3:
        radar = float(args[0]), int(args[1]), float(args[2])
    elif message == "Coordinates" and len(args) == 3 and radar is not None:
        x, y, heading = map(float, args)
        distance, what, angle = radar
        radar = None
        if what == 0:  # a robot (or the target): where it is, and where it goes
            seen = (x + distance * math.cos(heading + angle), y + distance * math.sin(heading + angle))
            moved = (seen[0] - last[0], seen[1] - last[1]) if last else (0.0, 0.0)
            flight = distance / 2  # ticks: a shot flies 2 units a tick
            aim = math.atan2(seen[1] + moved[1] * flight - y, seen[0] + moved[0] * flight - x) - heading
            aim = math.atan2(math.sin(aim), math.cos(aim))  # the short way round
            last = seen
            if abs(aim) < 0.1:
                send("Shoot 2")
            else:
                send("RotateAmount 1 60 %.4f" % aim)
            continue
        last = None
        if what == 2 and distance < 3:  # a wall close ahead: turn away
            send("RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1")
        elif what == 3:  # a cookie: towards it
            send("RotateAmount 1 30 %.4f" % angle)
    elif message == "Collision":
        send("Accelerate 1")
    elif message == "Warning":
        print("the arena warns: " + " ".join(args), file=sys.stderr, flush=True)
    elif message == "ExitRobot":
        break
