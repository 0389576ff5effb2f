#!/usr/bin/env python3
"""A slow link between a terminal and a command, as ssh to a far host is:
the command runs on a pseudo-terminal of its own, its output reaches the
terminal at once, and what the terminal sends back (keys, answers to
queries) reaches the command only after a delay, or never.

Usage: slow_link.py [--on TEXT MS KEYS]... [--cut N] <delay in seconds, or
"never"> <command> [args...]

--on: once TEXT has appeared in the command's output, KEYS are typed MS
milliseconds later at the command's end of the link (whatever the delay).
--cut: each answer of the terminal (ESC [ ... R) arrives cut to N bytes.
TEXT and KEYS take Python escapes (\\r, \\x1b)."""
import fcntl
import os
import pty
import re
import select
import sys
import termios
import time
import tty


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def main():
    args = sys.argv[1:]
    triggers = []  # [text, ms, keys]
    cut = None
    while args and args[0].startswith("--"):
        if args[0] == "--on":
            triggers.append([unescape(args[1]), int(args[2]), unescape(args[3])])
            args = args[4:]
        elif args[0] == "--cut":
            cut = int(args[1])
            args = args[2:]
        else:
            sys.exit("unknown option " + args[0])
    delay = None if args[0] == "never" else float(args[0])
    command = args[1:]
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    saved = termios.tcgetattr(0)
    tty.setraw(0)  # what the terminal sends passes through untouched
    queue = []  # (due time, bytes), in order
    output = b""
    try:
        while True:
            now = time.monotonic()
            while queue and queue[0][0] <= now:
                os.write(master, queue.pop(0)[1])
            timeout = max(0.0, queue[0][0] - now) if queue else 0.05
            ready, _, _ = select.select([0, master], [], [], min(timeout, 0.05))
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if not data:
                    break
                os.write(1, data)
                output = (output + data)[-4096:]
                for trigger in triggers:
                    if trigger[0] is not None and trigger[0] in output:
                        queue.append((time.monotonic() + trigger[1] / 1000.0, trigger[2]))
                        queue.sort(key=lambda item: item[0])
                        trigger[0] = None
            if 0 in ready:
                data = os.read(0, 4096)
                if cut is not None:
                    data = re.sub(rb"\x1b\[[0-9;]*R", lambda m: m.group(0)[:cut], data)
                if delay is not None:
                    queue.append((time.monotonic() + delay, data))
                    queue.sort(key=lambda item: item[0])
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
