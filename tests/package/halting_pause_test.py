"""A REXX program in a pause (DosSleep), run by the interpreter in a
terminal of its own as a user runs it, with the built library: Ctrl-C typed
at the terminal, a stop (SIGTERM) and the terminal closing under it (a
hang-up) end the pause at once and the interpreter halts the program (its
error 4, status 252); a resize of the terminal and a child's end leave the
pause to its end.
Usage:
    halting_pause_test.py LIBDIR      (TLFUNC_TEST_REXX=regina or oorexx)
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rig import PRELUDE, REXX, report  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
HALTED = 252  # both interpreters end a halted program with -4
RESIZE_HANDLED = 1 << (signal.SIGWINCH - 1)
WORK = tempfile.mkdtemp(prefix="tlfunc-pause-")


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Terminal:
    """A pseudo-terminal that is the program's controlling terminal and
    standard input; it answers the library's cursor position query, as a
    terminal does. Standard output and error are pipes."""

    def __init__(self, body):
        folder = tempfile.mkdtemp(dir=WORK)
        program = os.path.join(folder, "pause.rex")
        with open(program, "w") as f:
            f.write(PRELUDE + body)
        self.master, slave = pty.openpty()
        set_size(slave, 80, 25)
        env = dict(os.environ, LD_LIBRARY_PATH=LIBDIR, TERM="xterm")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(
            REXX + [program], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
            cwd=folder, start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.closed = False
        self.answering = threading.Thread(target=self._answer, daemon=True)
        self.answering.start()

    def _answer(self):
        while not self.closed:
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                received = os.read(self.master, 4096)
            except OSError:
                return
            if not received:
                return
            if b"\x1b[6n" in received:
                os.write(self.master, b"\x1b[1;1R")

    def wait_for_line(self, line, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if select.select([self.process.stdout], [], [], deadline - time.time())[0]:
                got = self.process.stdout.readline()
                if got.strip() == line or not got:
                    return got.strip() == line
        return False

    def close(self):
        """The terminal goes away: the program's session is hung up."""
        if not self.closed:
            self.closed = True
            self.answering.join()
            os.close(self.master)

    def end(self, timeout):
        """(status, out, err) once the program ends within timeout, else
        status None after it is killed."""
        try:
            out, err = self.process.communicate(timeout=timeout)
            status = self.process.returncode
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            status = None
        self.close()
        return status, out.decode(errors="replace"), err.decode(errors="replace")


def handled_signals(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16)
    return 0


def typed_ctrl_c(terminal):
    os.write(terminal.master, b"\x03")


def stopped(terminal):
    terminal.process.send_signal(signal.SIGTERM)


def hung_up(terminal):
    terminal.close()


failures = []

# The longest pause (-1 is 4294967295 ms): whatever ends it ends the program.
for name, act in (("Ctrl-C", typed_ctrl_c), ("SIGTERM", stopped), ("a hang-up", hung_up)):
    terminal = Terminal("say 'pausing'\ncall DosSleep -5\nsay 'returned'\nexit 0\n")
    if not terminal.wait_for_line(b"pausing"):
        failures.append("%s: the program did not start: %s" % (name, terminal.end(5)))
        continue
    time.sleep(0.5)
    act(terminal)
    status, out, err = terminal.end(timeout=5)
    if status is None:
        failures.append("%s did not end the pause within 5 s" % name)
    elif status != HALTED or "Error 4" not in err or "returned" in out:
        failures.append("%s: status %s, not the interpreter's halt: %r %r" % (name, status, out, err))
    else:
        print("ok: %s ends the pause with the interpreter's halt" % name)

# A pause of 1.5 s, through three resizes of the terminal (which the
# library's own handler takes) and three SIGCHLD, lasts 1.5 s and returns.
terminal = Terminal("say 'pausing'\ncall time 'R'\ncall DosSleep 1500\n"
                    "say 'returned' (time('E') >= 1.5)\nexit 0\n")
if terminal.wait_for_line(b"pausing"):
    time.sleep(0.2)
    if not handled_signals(terminal.process.pid) & RESIZE_HANDLED:
        failures.append("no handler for a resize in the program: the resizes prove nothing")
    for size in ((100, 30), (60, 20), (80, 25)):
        set_size(terminal.master, *size)
        time.sleep(0.1)
        terminal.process.send_signal(signal.SIGCHLD)
        time.sleep(0.1)
    status, out, err = terminal.end(timeout=10)
    if status != 0 or out.split() != ["returned", "1"]:
        failures.append("resizes and SIGCHLD in a pause: status %s, %r %r" % (status, out, err))
    else:
        print("ok: resizes and SIGCHLD leave the pause to its end")
else:
    failures.append("the resize program did not start: %s" % (terminal.end(5),))

shutil.rmtree(WORK, ignore_errors=True)
sys.exit(report(failures))
