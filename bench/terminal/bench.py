#!/usr/bin/env python3
"""Terminal host benchmark: each measure against its peer in the same run, in
a real terminal (a tmux pane of 80 x 25 on a tmux server of its own, TERM
tmux-256color): system calls (strace), wall time (medians of alternating
runs), bytes sent (ncurses as the peer), round trips and instructions.

Usage: bench.py <directory of libtlfunc.so> <terminal_ncurses_peer> [section...]
(sections: syscalls charout wall bytes trips instructions; all by default)"""
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from rig import PRELUDE, Tmux  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
PEER = os.path.abspath(sys.argv[2])
WRITE_PEER = os.path.join(os.path.dirname(PEER), "terminal_write_peer")  # built beside it
REGUTIL = "/usr/lib/x86_64-linux-gnu/regina-rexx/3.6"
WORK = tempfile.mkdtemp(prefix="tlfunc-bench-")
tmux = Tmux(WORK, "tlfunc-bench")
ENV = "LD_LIBRARY_PATH=%s:%s" % (LIBDIR, REGUTIL)
HEAD = "options NOEXT_COMMANDS_AS_FUNCS\n"
TLFUNC = PRELUDE
REGUTIL_LOAD = HEAD + "call RxFuncAdd 'SysLoadFuncs','regutil','SysLoadFuncs'\ncall SysLoadFuncs\n"
TEXT = "t = ''; do i = 0 to 1999; t = t || d2c(33 + i // 90); end\n"
ROW = "r = ''; do i = 0 to 79; r = r || d2c(33 + i // 90); end\n"  # 80 characters

programs = 0


def write_program(program):
    global programs
    programs += 1
    path = os.path.join(WORK, "p%d.rex" % programs)
    with open(path, "w") as f:
        f.write(program)
    return path


def in_pane(command, capture=True):
    """Runs a shell command in a fresh 80 x 25 pane; answers its folder and
    the bytes the pane received."""
    pane = tmux.run(command, record=capture)
    return pane.folder, pane.received


def rexx(program):
    # TMUX unset: the terminal is asked, not the multiplexer.
    return "env -u TMUX %s regina %s" % (ENV, write_program(program))


def report(measure, ours, peer, theirs, ratio, goal):
    print("  %-58s %12s  %-20s %12s  %8s  goal %s" % (measure, ours, peer, theirs, ratio, goal))


# System calls ---------------------------------------------------------------

def syscalls(program):
    """System calls of one Regina run in the pane, by strace."""
    folder, _ = in_pane("%s strace -f -o $PWD/trace regina %s" % (ENV, write_program(program)),
                        capture=False)
    count = 0
    with open(os.path.join(folder, "trace")) as f:
        for line in f:
            if "+++" in line or "---" in line or "resumed>" in line:
                continue
            count += 1
    return count


def per_call(load, setup, call, n=100):
    """System calls per call: runs of n and 2n calls, the difference over n."""
    body = "do i = 1 to %d; call %s; end\n"
    a = syscalls(load + setup + body % (n, call))
    b = syscalls(load + setup + body % (2 * n, call))
    return (b - a) / n


def syscall_rows():
    print("System calls per call (strace; runs of 200 minus 100 calls)")
    cases = [
        ("per CrtWrite of 80 characters", ROW, "CrtWrite r", "charout", "charout , r",
         "1 write"),
        ("per CrtGotoXY that moves", "", "CrtGotoXY 1 + i // 2 * 10, 5", "SysCurPos",
         "SysCurPos 5, 1 + i // 2 * 10", "1 write"),
        ("per CrtClrScr", "", "CrtClrScr", "SysCls", "SysCls", "1 write"),
    ]
    for name, setup, ours, peer, theirs, goal in cases:
        a = per_call(TLFUNC, setup, ours)
        b = per_call(REGUTIL_LOAD, setup, theirs)
        report(name, "%.2f" % a, peer, "%.2f" % b, "%.2f" % (a / b), goal)
    # The cell loop as users write it: a move, then one character.
    a = per_call(TLFUNC, "", "CrtGotoXY 1 + i // 70, 1 + i // 20; call CrtWrite 'c'")
    b = per_call(REGUTIL_LOAD, "", "SysCurPos i // 20, i // 70; call charout , 'c'")
    report("per pass of CrtGotoXY + CrtWrite of one character", "%.2f" % a,
           "SysCurPos+charout", "%.2f" % b, "%.2f" % (a / b), "<= peer")


def list_call_rows():
    """System calls of a window list call (Xvfb, openbox) before any console
    call and after one, when the package counts its own writes."""
    try:
        from x_desktop import Desktop
        with Desktop() as desktop:
            def per(setup, n=100):
                counts = []
                for calls in (n, 2 * n):
                    program = TLFUNC + setup + "do %d; x = tlGetListSize(); end\n" % calls
                    folder, _ = in_pane("DISPLAY=%s %s strace -f -o $PWD/trace regina %s"
                                        % (desktop.display, ENV, write_program(program)), capture=False)
                    total = counts_read = 0
                    with open(os.path.join(folder, "trace")) as f:
                        for line in f:
                            if "+++" in line or "---" in line or "resumed>" in line:
                                continue
                            total += 1
                            if "thread-self/io" in line or "wchar:" in line:
                                counts_read += 1
                    counts.append((total, counts_read))
                return ((counts[1][0] - counts[0][0]) / n, (counts[1][1] - counts[0][1]) / n)
            before = per("")
            after = per("call CrtWrite 'x'\n")
        report("per tlGetListSize, no console call: all / on the write count", "%.2f / %.2f" % before,
               "", "", "", "count 0")
        report("per tlGetListSize after a CrtWrite: all / on the write count", "%.2f / %.2f" % after,
               "", "", "", "count <= 2")
    except Exception as e:  # no Xvfb or window manager here
        print("  (window list rows skipped: %s)" % e)


# Wall time ------------------------------------------------------------------

TIMER = """import os, subprocess, sys, time, statistics
env = dict(os.environ, LD_LIBRARY_PATH=%r)
runs = %r
rounds = %d
times = {name: [] for name, _ in runs}
for _ in range(rounds):
    for name, command in runs:  # alternating, so that drift hits all alike
        # Every run starts at a row's start, wherever the last one ended: a
        # row of 80 then fills a row, as a program's rows do.
        sys.stdout.write("\\r\\n")
        sys.stdout.flush()
        t = time.perf_counter()
        subprocess.run(command, env=env, shell=True)
        times[name].append(time.perf_counter() - t)
open(sys.argv[1], 'w').write(repr(times))
"""


def timed(runs, rounds):
    """Wall times of shell commands run in turn in one pane, `rounds` times."""
    timer = os.path.join(WORK, "timer%d.py" % programs)
    with open(timer, "w") as f:
        f.write(TIMER % (LIBDIR + ":" + REGUTIL, runs, rounds))
    result = os.path.join(WORK, "times")
    in_pane("python3 %s %s" % (timer, result), capture=False)
    with open(result) as f:
        return eval(f.read())


def paired(times, name, base):
    """Median of the differences of each round's run of `name` over `base`."""
    return statistics.median(a - b for a, b in zip(times[name], times[base]))


def wall_time_rows():
    print("Wall time (medians of alternating runs, each run's start-up taken out)")
    n = 5000
    runs = [("bare tlfunc", "regina " + write_program(TLFUNC + "exit\n")),
            ("bare regutil", "regina " + write_program(REGUTIL_LOAD + "exit\n")),
            ("CrtClrScr", "regina " + write_program(TLFUNC + "do %d; call CrtClrScr; end\n" % n)),
            ("SysCls", "regina " + write_program(REGUTIL_LOAD + "do %d; call SysCls; end\n" % n))]
    t = timed(runs, 11)
    ours = paired(t, "CrtClrScr", "bare tlfunc") / n * 1e6
    theirs = paired(t, "SysCls", "bare regutil") / n * 1e6
    report("per CrtClrScr", "%.1f us" % ours, "SysCls", "%.1f us" % theirs,
           "%.2f" % (ours / theirs), "<= 1.2")

    # 1 MB of text into the pane: 12500 rows of 80 characters, or 3922
    # arguments of 255 (the longest an argument can be).
    rows = 12500
    text = os.path.join(WORK, "megabyte")
    with open(text, "w") as f:
        line = "".join(chr(33 + i % 90) for i in range(80))
        for _ in range(rows):
            f.write(line + "\n")
    size = os.path.getsize(text)
    long_arg = "l = ''; do i = 0 to 254; l = l || d2c(33 + i // 90); end\n"
    # The loops' bare runs make the first call: its one look at the cursor
    # (a question, or tmux asked) is not a cost of the calls after it.
    runs = [("bare", "regina " + write_program(TLFUNC + ROW + long_arg + "call CrtWrite r\nexit\n")),
            ("bare regina", "regina " + write_program(HEAD + ROW + "call charout , r\nexit\n")),
            ("CrtWrite 80", "regina " + write_program(TLFUNC + ROW + "do %d; call CrtWrite r; end\n" % rows)),
            ("CrtWrite 255", "regina " + write_program(TLFUNC + long_arg + "do 3922; call CrtWrite l; end\n")),
            ("charout 80", "regina " + write_program(HEAD + ROW + "do %d; call charout , r; end\n" % rows)),
            ("cat", "cat " + text),
            ("true", "true")]
    t = timed(runs, 5)
    cat = size / paired(t, "cat", "true") / 1e6
    charout = size / paired(t, "charout 80", "bare regina") / 1e6
    for name, label in [("CrtWrite 80", "rows of 80"), ("CrtWrite 255", "arguments of 255")]:
        ours = size / paired(t, name, "bare") / 1e6
        report("1 MB through CrtWrite, %s" % label, "%.1f MB/s" % ours, "cat", "%.1f MB/s" % cat,
               "%.2f" % (ours / cat), ">= 0.5")
    report("1 MB through charout (Regina alone), rows of 80", "", "charout", "%.1f MB/s" % charout,
           "%.2f" % (charout / cat), "(against cat)")

    runs = [("bare", "regina " + write_program(HEAD + "exit\n")),
            ("TLFUNC", "regina " + write_program(TLFUNC + "exit\n")),
            ("RexxUtil", "regina " + write_program(REGUTIL_LOAD + "exit\n"))]
    t = timed(runs, 31)
    bare = statistics.median(t["bare"]) * 1000
    report("load over a bare run (%.1f ms)" % bare, "+%.2f ms" % (paired(t, "TLFUNC", "bare") * 1000),
           "RexxUtil", "+%.2f ms" % (paired(t, "RexxUtil", "bare") * 1000), "", "no query")


def charout_rows():
    """CrtWrite of 80 characters against Regina's own charout of the same
    rows and a C program's write of them, 1 MB each; the cell loop against
    RexxUtil's SysCurPos + charout; paired medians of alternating runs."""
    print("Writes against their peers (paired medians of alternating runs)")
    rows = 12500
    cells = 10000
    cell_tl = "do i = 1 to %d; call CrtGotoXY 1 + i // 70, 1 + i // 20; call CrtWrite 'c'; end\n" % cells
    cell_rx = "do i = 1 to %d; call SysCurPos i // 20, i // 70; call charout , 'c'; end\n" % cells
    runs = [("bare", "regina " + write_program(TLFUNC + ROW + "exit\n")),
            ("first CrtWrite", "regina " + write_program(TLFUNC + ROW + "call CrtWrite r\nexit\n")),
            ("bare regina", "regina " + write_program(HEAD + ROW + "call charout , r\nexit\n")),
            ("bare regutil", "regina " + write_program(REGUTIL_LOAD + "exit\n")),
            ("bare C", "%s 0" % WRITE_PEER),
            ("CrtWrite 80", "regina " + write_program(TLFUNC + ROW + "do %d; call CrtWrite r; end\n" % rows)),
            ("charout 80", "regina " + write_program(HEAD + ROW + "do %d; call charout , r; end\n" % rows)),
            ("C write 80", "%s %d" % (WRITE_PEER, rows)),
            ("C write 80 after work", "%s %d 3" % (WRITE_PEER, rows)),
            ("cells", "regina " + write_program(TLFUNC + cell_tl)),
            ("SysCurPos cells", "regina " + write_program(REGUTIL_LOAD + cell_rx))]
    t = timed(runs, 9)
    # The first call, its look at the cursor, taken out of the loop's.
    first = paired(t, "first CrtWrite", "bare") * 1e3
    ours = paired(t, "CrtWrite 80", "first CrtWrite") / rows * 1e6
    theirs = paired(t, "charout 80", "bare regina") / rows * 1e6
    c = paired(t, "C write 80", "bare C") / rows * 1e6
    report("per CrtWrite of 80 characters", "%.2f us" % ours, "charout", "%.2f us" % theirs,
           "%.2f" % (theirs / ours), ">= 0.8 (speed)")
    report("the first CrtWrite of a run, over a bare run", "%.2f ms" % first, "", "", "",
           "(once: where the cursor is)")
    report("per write(2) of the same 80 characters from C", "", "C write", "%.2f us" % c,
           "%.2f" % (c / ours), "(speed, for reference)")
    # The write alone, after 3 us of the writer's own work each time.
    w = paired(t, "C write 80 after work", "bare C") / rows * 1e6 - 3
    report("the same write after 3 us of work, less the 3 us", "", "C write", "%.2f us" % w,
           "", "(for reference)")
    ours = paired(t, "cells", "bare") / cells * 1e6
    theirs = paired(t, "SysCurPos cells", "bare regutil") / cells * 1e6
    report("per pass of CrtGotoXY + CrtWrite of one character", "%.2f us" % ours,
           "SysCurPos+charout", "%.2f us" % theirs, "%.2f" % (ours / theirs), "<= 1 (time)")


# Bytes and round trips ------------------------------------------------------

def sent_bytes(base, full):
    return len(in_pane(full)[1]) - len(in_pane(base)[1])


def bytes_rows():
    print("Bytes sent to the terminal for 2000 characters, against ncurses")
    yellow_on_blue = "call CrtTextColor 14; call CrtTextBackground 1\n"
    fill = "call CrtWrite " + ", ".join("substr(t, %d, 250)" % (1 + 250 * i) for i in range(8)) + "\n"
    cases = [
        ("filling the screen (one refresh / 8 arguments)", "call CrtGotoXY 1, 1\n", fill,
         "base", "fill"),
        ("filling the screen in yellow on blue", yellow_on_blue + "call CrtGotoXY 1, 1\n", fill,
         "colourbase", "colour"),
        ("20 calls of 100 from row 13, wrapping and scrolling", "call CrtGotoXY 1, 13\n",
         "do i = 0 to 19; call CrtWrite substr(t, 100 * i + 1, 100); end\n", "base", "calls"),
    ]
    for name, start, writes, peer_base, peer in cases:
        ours = sent_bytes(rexx(TLFUNC + TEXT + start), rexx(TLFUNC + TEXT + start + writes))
        theirs = sent_bytes(PEER + " " + peer_base, PEER + " " + peer)
        report(name, "%.3f/char" % (ours / 2000), "ncurses", "%.3f/char" % (theirs / 2000),
               "%.2f" % (ours / theirs), "<= 1.0")


def round_trips():
    print("Terminal round trips (cursor queries)")
    query = b"\x1b[6n"
    base = in_pane(rexx(TLFUNC))[1].count(query)
    first = in_pane(rexx(TLFUNC + "call CrtWrite 'x'\n"))[1].count(query)
    loop = in_pane(rexx(TLFUNC + "do 100; call CrtWrite 'x'; end\n"))[1].count(query)
    said = in_pane(rexx(TLFUNC + "do 50; say 'x'; call CrtWrite 'y'; end\n"))[1].count(query)
    # CrtWhereX looks for other output in each pass.
    logged = in_pane(rexx(TLFUNC + "do 50; call CrtWrite 'x'; x = CrtWhereX(); call lineout 'log', 'line'; end\n")
                     )[1].count(query)
    report("at load, no console call", "%d" % base, "", "", "", "0")
    report("at the first CrtWrite", "%d" % (first - base), "", "", "", "1")
    report("per CrtWrite in a steady loop", "%.2f" % ((loop - first) / 99), "", "", "", "0")
    report("per CrtWrite after a say", "%.2f" % ((said - first) / 49), "", "", "", "<= 1")
    report("per CrtWrite + CrtWhereX after a lineout to a log file", "%.2f" % ((logged - first) / 49), "", "",
           "", "0")
    beeps = in_pane(rexx(TLFUNC + "do 20; call DosBeep 440, 5; call CrtGotoXY 1, 1; call CrtWrite 'x'; x = CrtWhereX(); end\n")
                    )[1].count(query)
    report("per pass of DosBeep, CrtGotoXY, CrtWrite, CrtWhereX", "%.2f" % ((beeps - first) / 19), "", "", "", "0")
    try:
        from x_desktop import Desktop
        with Desktop() as desktop:
            listed = in_pane("DISPLAY=%s %s" % (desktop.display, rexx(
                TLFUNC + "do 20; n = tlGetListSize(); call CrtGotoXY 1, 1; call CrtWrite n; x = CrtWhereX(); end\n")))[1].count(query)
        report("per pass of tlGetListSize, CrtGotoXY, CrtWrite, CrtWhereX", "%.2f" % ((listed - first) / 19), "", "",
               "", "0")
    except Exception as e:  # no Xvfb or window manager here
        print("  (window list loop skipped: %s)" % e)


# Instructions ---------------------------------------------------------------

def instructions(program):
    d, _ = in_pane("%s valgrind --tool=callgrind --callgrind-out-file=%s/cg.out regina %s"
                   " >/dev/null 2>&1" % (ENV, "$PWD", write_program(program)), capture=False)
    for line in open(os.path.join(d, "cg.out")):
        if line.startswith("totals:") or line.startswith("summary:"):
            return int(line.split()[1])
    raise RuntimeError("no callgrind totals")


def instructions_per_call():
    print("Instructions per call through Regina (callgrind, 400 minus 200 calls)")

    def per(load, call, n=200):
        a = instructions(load + "do i = 1 to %d; call %s; end\n" % (n, call))
        b = instructions(load + "do i = 1 to %d; call %s; end\n" % (2 * n, call))
        return (b - a) / n

    for name, ours, theirs, goal in [
            ("CrtGotoXY", "CrtGotoXY 1 + i // 2 * 10, 5", "SysCurPos 5, 1 + i // 2 * 10", "<= 1"),
            ("CrtClrScr", "CrtClrScr", "SysCls", "<= 2"), ("CrtWrite", "CrtWrite r", "charout , r", "<= 2"),
            # What Regina's call of an external function costs, against the
            # whole of the built-in.
            ("CrtWrite with no argument", "CrtWrite", "charout , r", ""),
            ("pass of CrtGotoXY + CrtWrite of one character",
             "CrtGotoXY 1 + i // 70, 1 + i // 20; call CrtWrite 'c'",
             "SysCurPos i // 20, i // 70; call charout , 'c'", "<= 1")]:
        a = per(TLFUNC + ROW, ours)
        b = per(REGUTIL_LOAD + ROW, theirs)
        report(name, "%.0f" % a, theirs.split()[0], "%.0f" % b, "%.2f" % (a / b), goal)
    bare = instructions(HEAD + "exit\n")
    a = instructions(TLFUNC + "exit\n") - bare
    b = instructions(REGUTIL_LOAD + "exit\n") - bare
    report("load over a bare run", "%d k" % (a // 1000), "RexxUtil", "%d k" % (b // 1000),
           "%.2f" % (a / b), "")


def main():
    print("%-60s %12s  %-20s %12s  %8s" % ("", "TLFUNC", "peer", "", "ratio"))
    sections = {"syscalls": syscall_rows, "listcalls": list_call_rows, "charout": charout_rows, "wall": wall_time_rows,
                "bytes": bytes_rows, "trips": round_trips, "instructions": instructions_per_call}
    chosen = sys.argv[3:] or list(sections)  # names of sections to run, else all
    try:
        for name in chosen:
            sections[name]()
    finally:
        tmux.close()
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
