#!/usr/bin/env python3
"""Wayland switch list cost under sway and KWin (BENCH_COMPOSITORS), run
headless, with 10, 100 and 500 windows (one test client process opens them
all).

The loop: a REXX program walks every window as users write it,
    do i = 1 to tlGetListSize(); h = tlGetListItem(i); t = tlGetItemTitle(h); end
timed inside Regina (time('R') / time('E')) after a first call has opened
the connection, so start-up is not counted. Per call: the loop's time over
its 1 + 2N calls. System calls per call: those of Regina's run with the
loop less those of a run with the first call alone (strace -c), over the
calls; sendmsg is the requests sent, one per round trip.

One round trip: a bare client (list_once N) holding the same windows
makes 1 + 2N round trips in a row as libwayland makes them; the median of
three such runs, taken in turn with the loop's runs, is the floor of a call.
The goal: the loop's time per call within 2x that.

Whole runs: wall-clock medians, taken in turn, of a Regina process that
loads the package and searches the list once, against the floor: a bare
client that connects and lists once (list_once) plus a Regina run of an
empty program.

    wayland_bench.py BUILD_DIR
"""
import atexit
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
os.environ.setdefault("WAYLAND_CLIENT", os.path.join(BUILD, "tests", "wayland", "wayland_client"))
from compositor import Compositor, shared_copy  # noqa: E402
from processes import as_user  # noqa: E402

WINDOWS = [int(n) for n in os.environ.get("BENCH_WINDOWS", "10 100 500").split()]
COMPOSITORS = os.environ.get("BENCH_COMPOSITORS", "sway kwin").split()
RUNS = 15
LOOP_GOAL = 0.1  # seconds for the loop at 500 windows
WHOLE_RUN_GOAL = 3.0  # times the floor
CALL_GOAL = 2.0  # a call of the loop, times one bare round trip

LOOP = ("n = tlGetListSize()\n"
        "call time 'R'\n"
        "do i = 1 to tlGetListSize(); h = tlGetListItem(i); t = tlGetItemTitle(h); end\n"
        "say time('E') n")
FIRST_CALL = "n = tlGetListSize()"


def run_rexx(rexx, env, body):
    status, out, err = rexx.run(body, env, timeout=120)
    if status != 0:
        raise RuntimeError(err.decode(errors="replace"))
    return out.decode().split()


def loop_and_round_trip(rexx, env, lister, user, trips, runs=3):
    """The loop's seconds and the bare client's microseconds a round trip,
    medians of runs taken in turn, and the count of windows listed."""
    loops, round_trips = [], []
    for _ in range(runs):
        seconds, listed = run_rexx(rexx, env, LOOP)
        loops.append(float(seconds))
        out = subprocess.run([lister, str(trips)], env=env, capture_output=True, text=True, check=True,
                             **as_user(user)).stdout.split()
        round_trips.append(float(out[1]))
    return statistics.median(loops), int(listed), statistics.median(round_trips)


def syscalls(rexx, env, body):
    """Counts of each system call of a Regina run of `body`, as the
    compositor's user (KWin lists its windows to no other)."""
    path = rexx.write(body)
    folder = tempfile.mkdtemp(prefix="tl-wl-strace-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    report = os.path.join(folder, "report")
    if rexx.user:
        shutil.chown(os.path.dirname(report), rexx.user)
    subprocess.run(["strace", "-f", "-c", "-o", report, "regina", path], env=rexx.env(env),
                   capture_output=True, timeout=120, **as_user(rexx.user))
    counts = {}
    with open(report) as f:
        lines = f.read().splitlines()
    for line in lines:
        fields = line.split()
        if len(fields) >= 5 and fields[-1].isidentifier() and fields[3].isdigit():
            counts[fields[-1]] = int(fields[3])
    return counts


def median_run(command, env, user, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       **as_user(user))
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def paired_medians(commands, env, user, runs=RUNS):
    """Medians of each command's wall-clock time, the commands run in turn."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for k, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                           **as_user(user))
            times[k].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def main():
    return max(bench(name) for name in COMPOSITORS)


def bench(name):
    with Compositor(name) as wayland:
        rexx = wayland.rexx(BUILD)
        env = rexx.env(wayland.env)
        lister = os.path.join(BUILD, "bench", "wayland", "list_once")
        if wayland.user:
            lister = os.path.join(shared_copy([lister]), "list_once")
        have_strace = shutil.which("strace") is not None
        print("%s headless, one test client process holding the windows" % name)
        print("%-8s %10s %12s %10s %8s | %14s %14s | %10s %10s %10s | %s" % (
            "windows", "loop s", "per call us", "trip us", "ratio", "sendmsg/call", "syscalls/call",
            "search s", "floor s", "ratio", "goal"))
        open_windows = 0
        clients = []
        failures = []
        for count in WINDOWS:
            clients.append(wayland.client("Bench window", count=count - open_windows))
            open_windows = count
            seconds, listed, trip = loop_and_round_trip(rexx, env, lister, wayland.user, 1 + 2 * count)
            calls = 1 + 2 * listed
            per_call = seconds / calls * 1e6
            if have_strace:
                loop_counts, first_counts = syscalls(rexx, env, LOOP), syscalls(rexx, env, FIRST_CALL)
                sends = (loop_counts.get("sendmsg", 0) - first_counts.get("sendmsg", 0)) / calls
                total = (sum(loop_counts.values()) - sum(first_counts.values())) / calls
            else:
                sends = total = float("nan")
            search = rexx.write("say tlSearchListByTitle('Bench window')")
            empty = rexx.write("nop")
            whole, bare, regina = paired_medians([["regina", search], [lister], ["regina", empty]], env,
                                                 wayland.user)
            floor = bare + regina
            goal = ""
            if count == 500:
                goal = "loop <= %.1f s: %s; call <= %gx a round trip: %s; run <= %gx floor: %s" % (
                    LOOP_GOAL, "met" if seconds <= LOOP_GOAL else "MISSED",
                    CALL_GOAL, "met" if per_call <= CALL_GOAL * trip else "MISSED",
                    WHOLE_RUN_GOAL, "met" if whole <= WHOLE_RUN_GOAL * floor else "MISSED")
                if seconds > LOOP_GOAL or per_call > CALL_GOAL * trip or whole > WHOLE_RUN_GOAL * floor:
                    failures.append(count)
            print("%-8d %10.4f %12.1f %10.1f %8.2f | %14.2f %14.2f | %10.4f %10.4f %10.2f | %s" % (
                listed, seconds, per_call, trip, per_call / trip, sends, total, whole, floor, whole / floor, goal))
        for client in clients:
            wayland.close(client)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
