#!/usr/bin/env python3
# A test robot that makes its decisions in a multiprocessing worker: the
# main process reads each line and sends it over a Pipe; the worker answers
# over the same Pipe, and the main process writes the answer. While it
# waits, the main process sleeps in read(2) and the worker in the Pipe's
# read, with the resource tracker or forkserver that multiprocessing starts.
import multiprocessing
import sys

from answer import OPTIONS, answer


def work(pipe):
    while True:
        line = pipe.recv()
        if line is None:
            return
        pipe.send(answer(line, "MULTI-PY"))


if __name__ == "__main__":
    ours, theirs = multiprocessing.Pipe()
    worker = multiprocessing.Process(target=work, args=(theirs,), daemon=True)
    worker.start()
    for option in OPTIONS:
        print(option, flush=True)
    for line in sys.stdin:
        if line.strip() == "ExitRobot":
            break
        ours.send(line)
        for command in ours.recv():
            print(command, flush=True)
    ours.send(None)
    worker.join()
