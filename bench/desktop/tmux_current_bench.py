#!/usr/bin/env python3
"""tlGetCurrent inside a tmux pane against outside tmux: a REXX loop of
CALLS calls, timed inside Regina, median of RUNS runs, on a private Xvfb
desktop with openbox and a private tmux server (its own socket). The pane's
session has no client attached: the case where there is no client to
remember.

    tmux_current_bench.py BUILD_DIR
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from processes import wait_until  # noqa: E402
from rig import Rexx  # noqa: E402
from x_desktop import Desktop  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
os.environ.setdefault("TEST_CLIENT", os.path.join(BUILD, "tests", "support", "test_client"))
CALLS = 200
RUNS = 5
LOOP = "call time 'R'; do %d; c = tlGetCurrent(); end; call lineout '%s', time('E') / %d * 1e6" 


def inside_tmux(rexx, env, folder, out):
    socket = os.path.join(folder, "tmux.sock")
    program = rexx.write(LOOP % (CALLS, out, CALLS))
    # Past the grace that a terminal just started is given to show its window.
    command = "sleep 2.5; regina %s" % program
    subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24", command],
                   env=rexx.env(env), check=True)
    wait_until(lambda: os.path.exists(out) and open(out).read().strip(), timeout=60)
    subprocess.run(["tmux", "-S", socket, "kill-server"], stderr=subprocess.DEVNULL)
    return float(open(out).read())


def outside(rexx, env, out):
    subprocess.run(["regina", rexx.write(LOOP % (CALLS, out, CALLS))], env=rexx.env(env), check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return float(open(out).read())


def main():
    rexx = Rexx(BUILD)
    folder = tempfile.mkdtemp(prefix="tl-tmux-bench-")
    try:
        with Desktop() as desktop:
            desktop.client("Some window")
            env = dict(desktop.env)
            env.pop("TMUX", None)
            times = {"inside tmux": [], "outside tmux": []}
            for run in range(RUNS):
                out = os.path.join(folder, "in%d" % run)
                times["inside tmux"].append(inside_tmux(rexx, env, folder, out))
                out = os.path.join(folder, "out%d" % run)
                times["outside tmux"].append(outside(rexx, env, out))
            print("tlGetCurrent per call (us, median of %d runs of %d calls)" % (RUNS, CALLS))
            for name, values in times.items():
                print("  %-13s %8.1f" % (name, statistics.median(values)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
