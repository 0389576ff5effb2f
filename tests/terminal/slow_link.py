#!/usr/bin/env python3
"""A slow link between a terminal and a command, as ssh to a far host is:
the command runs on a pseudo-terminal of its own, its output reaches the
terminal at once, and what the terminal sends back (keys, answers to
queries) reaches the command only after a delay, or never.

Usage: slow_link.py <delay in seconds, or "never"> <command> [args...]"""
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty


def main():
    delay = None if sys.argv[1] == "never" else float(sys.argv[1])
    command = sys.argv[2:]
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    saved = termios.tcgetattr(0)
    tty.setraw(0)  # what the terminal sends passes through untouched
    queue = []  # (due time, bytes)
    try:
        while True:
            now = time.monotonic()
            while queue and queue[0][0] <= now:
                os.write(master, queue.pop(0)[1])
            timeout = max(0.0, queue[0][0] - now) if queue else 0.05
            ready, _, _ = select.select([0, master], [], [], timeout)
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if not data:
                    break
                os.write(1, data)
            if 0 in ready:
                data = os.read(0, 4096)
                if delay is not None:
                    queue.append((time.monotonic() + delay, data))
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
