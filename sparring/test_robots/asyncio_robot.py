#!/usr/bin/env python3
# A test robot on asyncio: it waits for input in the event loop's epoll.
import asyncio
import sys

from answer import OPTIONS, answer


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    for option in OPTIONS:
        print(option, flush=True)
    while True:
        line = (await reader.readline()).decode()
        if not line or line.strip() == "ExitRobot":
            return
        for command in answer(line, "ASYNC-PY"):
            print(command, flush=True)


asyncio.run(main())
