#!/usr/bin/env python3
# A test robot whose reader thread hands each line to the main thread
# through a queue: while it waits, one thread sleeps in read(2) and the
# other on the queue.
import queue
import sys
import threading

from answer import OPTIONS, answer

lines = queue.Queue()


def read_lines():
    for line in sys.stdin:
        lines.put(line)
    lines.put(None)


threading.Thread(target=read_lines, daemon=True).start()
for option in OPTIONS:
    print(option, flush=True)
while True:
    line = lines.get()
    if line is None or line.strip() == "ExitRobot":
        sys.exit(0)
    for command in answer(line, "THREAD-PY"):
        print(command, flush=True)
