#!/usr/bin/env python3
"""How long a window list call takes where the X server never answers (a
listener that takes the connection and says nothing): a fresh Regina per
run, the call timed inside it, median and slowest of RUNS runs, beside the
3 s that every desktop call promises.

    call_bound_bench.py BUILD_DIR
"""
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from rig import Rexx  # noqa: E402
from x_desktop import SilentListener  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
RUNS = 5
PROGRAM = "call time 'R'; n = tlGetListSize(); say time('E') n"
PROMISE = 3.0


def main():
    rexx = Rexx(BUILD)
    with SilentListener() as silent:
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "TLFUNC_DESKTOP")}
        env["DISPLAY"] = ":%d" % silent.number
        times = []
        for _ in range(RUNS):
            status, out, err = rexx.run(PROGRAM, env, timeout=30)
            if status != 0:
                sys.exit("the program failed: %s" % err.decode(errors="replace"))
            times.append(float(out.split()[0]))
    print("a call where the X server never answers, %d runs: median %.3f s, slowest %.3f s (promise %.1f s)"
          % (RUNS, statistics.median(times), max(times), PROMISE))


if __name__ == "__main__":
    main()
