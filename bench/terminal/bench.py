#!/usr/bin/env python3
"""Terminal host benchmark: bytes sent, round trips and instructions, each
as a ratio against a peer measured in the same run, in a real terminal
(a tmux pane of 80 x 25, TERM tmux-256color).

Usage: bench.py <directory of libtlfunc.so> <terminal_ncurses_peer>"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from rig import PRELUDE, Tmux  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
PEER = os.path.abspath(sys.argv[2])
REGUTIL = "/usr/lib/x86_64-linux-gnu/regina-rexx/3.6"
WORK = tempfile.mkdtemp(prefix="tlfunc-bench-")
tmux = Tmux(WORK, "tlfunc-bench")
ENV = "LD_LIBRARY_PATH=%s:%s" % (LIBDIR, REGUTIL)
HEAD = "options NOEXT_COMMANDS_AS_FUNCS\n"
TLFUNC = PRELUDE
REGUTIL_LOAD = HEAD + "call RxFuncAdd 'SysLoadFuncs','regutil','SysLoadFuncs'\ncall SysLoadFuncs\n"
TEXT = ("t = ''; do i = 0 to 1999; t = t || d2c(33 + i // 90); end\n")


def in_pane(command, capture=True):
    """Runs a shell command in a fresh 80 x 25 pane; answers its folder and
    the bytes the pane received."""
    pane = tmux.run(command, record=capture)
    return pane.folder, pane.received


def rexx(program):
    return "%s regina %s" % (ENV, write_program(program))


def sent_bytes(base, full):
    return len(in_pane(full)[1]) - len(in_pane(base)[1])


def bytes_per_char():
    print("Bytes sent to the terminal for 2000 characters, against ncurses")
    cases = [
        ("fill the screen (one refresh / 8 arguments)",
         "call CrtGotoXY 1, 1\n",
         "call CrtWrite " + ", ".join("substr(t, %d, 250)" % (1 + 250 * i) for i in range(8)) + "\n",
         "fill"),
        ("20 calls of 100 from row 13, wrapping and scrolling",
         "call CrtGotoXY 1, 13\n",
         "do i = 0 to 19; call CrtWrite substr(t, 100 * i + 1, 100); end\n",
         "calls"),
    ]
    for name, start, writes, peer in cases:
        ours = sent_bytes(rexx(TLFUNC + TEXT + start), rexx(TLFUNC + TEXT + start + writes))
        theirs = sent_bytes(PEER + " base", PEER + " " + peer)
        print("  %-52s TLFUNC %.3f  ncurses %.3f bytes/char  ratio %.2f"
              % (name, ours / 2000, theirs / 2000, ours / theirs))


def round_trips():
    print("Terminal round trips (cursor queries)")
    query = b"\x1b[6n"
    base = in_pane(rexx(TLFUNC))[1].count(query)
    loop = in_pane(rexx(TLFUNC + "do 100; call CrtWrite 'x'; end\n"))[1].count(query)
    said = in_pane(rexx(TLFUNC + "do 50; say 'x'; call CrtWrite 'y'; end\n"))[1].count(query)
    print("  at load: %d" % base)
    print("  per CrtWrite in a steady loop: %.2f   (goal 0)" % ((loop - base) / 100))
    print("  per CrtWrite after a say:      %.2f   (goal 1)" % ((said - base) / 50))


def instructions(program):
    d, _ = in_pane("%s valgrind --tool=callgrind --callgrind-out-file=%s/cg.out regina %s"
                   " >/dev/null 2>&1" % (ENV, "$PWD", write_program(program)), capture=False)
    for line in open(os.path.join(d, "cg.out")):
        if line.startswith("totals:") or line.startswith("summary:"):
            return int(line.split()[1])
    raise RuntimeError("no callgrind totals")


programs = 0


def write_program(program):
    global programs
    programs += 1
    path = os.path.join(WORK, "p%d.rex" % programs)
    with open(path, "w") as f:
        f.write(program)
    return path


def per_call(load, call, n=200):
    a = instructions(load + "do %d; call %s; end\n" % (n, call))
    b = instructions(load + "do %d; call %s; end\n" % (2 * n, call))
    return (b - a) / n


def instructions_per_call():
    print("Instructions per call through Regina (callgrind, 400 minus 200 calls)")
    for ours, theirs, goal in [("CrtGotoXY 5, 10", "SysCurPos 5, 10", 1),
                               ("CrtClrScr", "SysCls", 2)]:
        a = per_call(TLFUNC, ours)
        b = per_call(REGUTIL_LOAD, theirs)
        print("  %-16s %8.0f   %-16s %8.0f   ratio %.2f  (goal <= %d)"
              % (ours, a, theirs, b, a / b, goal))


def load_cost():
    print("Load cost over a bare Regina run")
    bare = instructions(HEAD + "exit\n")
    ours = instructions(TLFUNC + "exit\n") - bare
    theirs = instructions(REGUTIL_LOAD + "exit\n") - bare
    print("  instructions: TLFUNC %d, RexxUtil %d, ratio %.2f" % (ours, theirs, ours / theirs))
    # Wall time, cursor query included: medians of 15 runs each, in the pane.
    timer = os.path.join(WORK, "timer.py")
    with open(timer, "w") as f:
        f.write("import os, subprocess, sys, time, statistics\n"
                "env = dict(os.environ, LD_LIBRARY_PATH=%r)\n"
                "out = {}\n"
                "for name, path in [('bare', %r), ('tlfunc', %r), ('regutil', %r)]:\n"
                "    times = []\n"
                "    for _ in range(15):\n"
                "        t = time.perf_counter(); subprocess.run(['regina', path], env=env)\n"
                "        times.append(time.perf_counter() - t)\n"
                "    out[name] = statistics.median(times) * 1000\n"
                "open(sys.argv[1], 'w').write(repr(out))\n"
                % (LIBDIR + ":" + REGUTIL, write_program(HEAD + "exit\n"),
                   write_program(TLFUNC + "exit\n"), write_program(REGUTIL_LOAD + "exit\n")))
    result = os.path.join(WORK, "times")
    in_pane("python3 %s %s" % (timer, result), capture=False)
    t = eval(open(result).read())
    print("  wall time: bare %.1f ms; loading TLFUNC +%.1f ms, RexxUtil +%.1f ms"
          % (t["bare"], t["tlfunc"] - t["bare"], t["regutil"] - t["bare"]))


def main():
    try:
        bytes_per_char()
        round_trips()
        instructions_per_call()
        load_cost()
    finally:
        tmux.close()
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
