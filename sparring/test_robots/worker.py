#!/usr/bin/env python3
# A test robot whose main thread reads and hands each line to a worker
# thread, which works out the answer and writes it: while it waits, the main
# thread sleeps in read(2) and the worker on the queue.
import queue
import sys
import threading

from answer import OPTIONS, answer

lines = queue.Queue()


def work():
    while True:
        line = lines.get()
        if line is None or line.strip() == "ExitRobot":
            sys.stdout.flush()
            import os
            os._exit(0)
        for command in answer(line, "WORKER-PY"):
            print(command, flush=True)


for option in OPTIONS:
    print(option, flush=True)
threading.Thread(target=work).start()
for line in sys.stdin:
    lines.put(line)
lines.put(None)
