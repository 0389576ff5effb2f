#!/usr/bin/env python3
"""Switch list cost on a private desktop with 10, 100, 500 and 2,000 client
windows (one test client process maps them all): openbox up to 500, and
the benchmark's own list-keeping manager (list_manager) beyond, where
openbox takes minutes to manage the windows.

The loop: a REXX program walks every window as users write it,
    do i = 1 to tlGetListSize(); h = tlGetListItem(i); t = tlGetItemTitle(h); end
timed inside Regina (time('R') / time('E')) on the direct socket.

Round trips: every reply from the X server goes through a local proxy that
holds it back DELAY ms, as a slow link would. A call that waits n times for
the server takes n x DELAY longer than on the direct socket, so
    round trips per call = (time over the proxy - time direct) / DELAY.
Bytes per call: what crosses the proxy, both ways, for a run of 1 + CALLS
calls less that of a run of the first call alone, over CALLS. Calls are
timed after a first call has opened the connection, so start-up is not
counted.

Replies of a fresh process: the server's replies that cross a proxy
without delay during one whole Regina run that counts the windows, and
one that searches a title.

Whole runs: wall-clock medians of a complete Regina process that loads the
package and searches the list once, against `wmctrl -l | grep` and against
`xprop -root _NET_CLIENT_LIST` (the least a process can do that connects
and reads the list), on the direct socket.

The desktop (Xvfb -displayfd) and the proxies take display numbers that no
one else holds.

    switchlist_bench.py BUILD_DIR [TEST_CLIENT]
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from rig import Rexx  # noqa: E402
from x_desktop import DelayProxy, Desktop  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
os.environ.setdefault("TEST_CLIENT", sys.argv[2] if len(sys.argv) > 2 else
                      os.path.join(BUILD, "tests", "support", "test_client"))
DELAY = 0.020
WMCTRL_DELAY = 0.002
CALLS = 10
RUNS = 15
WINDOWS = [int(n) for n in os.environ.get("BENCH_WINDOWS", "10 100 500 2000").split()]
OPENBOX_MOST = 500  # beyond, the benchmark's own manager
LIST_MANAGER = os.path.join(BUILD, "bench", "desktop", "list_manager")
# The loop's goals: seconds for the whole loop.
LOOP_GOALS = {500: 0.1, 2000: 0.5}
WHOLE_RUN_GOAL = 3.0


def run_rexx(rexx, env, body):
    status, out, err = rexx.run(body.encode(), env, timeout=600)
    if status:
        raise RuntimeError(err.decode())
    return out.split()


def timed_calls(rexx, env, call):
    """Seconds per call of `call`: CALLS of them timed inside Regina."""
    body = "x = %s\ncall time 'R'\ndo %d; x = %s; end\nsay time('E')" % (call, CALLS, call)
    return float(run_rexx(rexx, env, body)[-1]) / CALLS


def bytes_per_call(rexx, env, proxy, call):
    def moved(body):
        before = proxy.moved
        run_rexx(rexx, env, body)
        time.sleep(2 * proxy.delay)  # the last replies still on their way
        return proxy.moved - before
    first = moved("x = %s" % call)
    return (moved("x = %s\ndo %d; x = %s; end" % (call, CALLS, call)) - first) / CALLS


def loop_seconds(rexx, env, runs=3):
    """The whole loop over every window (median of `runs` Regina runs; the
    manager may still be busy with the windows just mapped at the first),
    and the window count it saw."""
    body = ("n = tlGetListSize(); call time 'R'\n"
            "do i = 1 to n; h = tlGetListItem(i); t = tlGetItemTitle(h); end\n"
            "say time('E') n")
    results = [run_rexx(rexx, env, body)[-2:] for _ in range(runs)]
    return statistics.median(float(seconds) for seconds, _ in results), int(results[-1][1])


def round_trips(direct, delayed, delay=DELAY):
    return max(0.0, (delayed - direct) / delay)


def median_run(command, env, shell=False, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, env=env, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


CALLS_MEASURED = ["tlGetListSize()", "tlGetListItem(1)", "tlSearchListByTitle('no such title')",
                  "tlGetItemTitle(%d)", "tlGetCurrent()"]


def measure(rexx, desktop, counts, manager):
    proxy = DelayProxy(desktop.display, DELAY)
    slow = dict(desktop.env, DISPLAY=proxy.display)
    # wmctrl waits thousands of times at 500 windows: a shorter delay
    # keeps its one timed run short.
    wmctrl_proxy = DelayProxy(desktop.display, WMCTRL_DELAY)
    wmctrl_slow = dict(desktop.env, DISPLAY=wmctrl_proxy.display)
    mapped = 0
    loops = []
    print("Manager: %s" % manager)
    print("%-8s %10s %9s | %-59s | %12s %12s | %9s" % (
        "windows", "loop s", "us/call", "round trips per call: ListSize ListItem Search ItemTitle Current",
        "bytes/Item", "bytes/Title", "wmctrl -l"))
    for windows in counts:
        desktop.client("Window", count=windows - mapped, timeout=600)
        mapped = windows
        first = desktop.client_list()[0]
        seconds, seen = loop_seconds(rexx, desktop.env)
        loops.append((windows, seconds, seen))
        calls = [c % first if "%d" in c else c for c in CALLS_MEASURED]
        trips = [round_trips(timed_calls(rexx, desktop.env, c), timed_calls(rexx, slow, c)) for c in calls]
        item_bytes = bytes_per_call(rexx, slow, proxy, calls[1])
        title_bytes = bytes_per_call(rexx, slow, proxy, calls[3])
        if windows <= OPENBOX_MOST:
            wmctrl = "%9.0f" % round_trips(median_run(["wmctrl", "-l"], desktop.env),
                                           median_run(["wmctrl", "-l"], wmctrl_slow, runs=1), WMCTRL_DELAY)
        else:
            wmctrl = "%9s" % "-"
        print("%-8d %10.3f %9.1f | %30.1f %8.1f %6.1f %9.1f %7.1f | %12.0f %12.0f | %s" % (
            windows, seconds, seconds / (2 * seen) * 1e6, *trips, item_bytes, title_bytes, wmctrl))
    proxy.close()
    wmctrl_proxy.close()
    for windows, seconds, seen in loops:
        if windows in LOOP_GOALS:
            goal = LOOP_GOALS[windows]
            print("  loop at %d windows: %.3f s, goal <= %.1f s: %s" % (
                windows, seconds, goal, "met" if seconds <= goal else "NOT met"))
    return mapped


def fresh_replies(rexx, desktop, mapped):
    """Replies a fresh process reads from the server, its whole run."""
    proxy = DelayProxy(desktop.display, 0)
    env = dict(desktop.env, DISPLAY=proxy.display)
    print("Replies a fresh process reads from the server (%d windows)" % mapped)
    for name, body in (("count the windows", "say tlGetListSize()"),
                       ("find one title", "say tlSearchListByTitle('Window %d')" % mapped)):
        before = proxy.replies
        run_rexx(rexx, env, body)
        time.sleep(0.2)  # the last replies still on their way through
        print("  %-20s %8d" % (name, proxy.replies - before))
    proxy.close()


def whole_runs(rexx, desktop, mapped):
    print("Whole runs with %d windows, direct socket (median of %d, ms)" % (mapped, RUNS))
    env = rexx.env(desktop.env)
    empty = rexx.write(b"")
    search = rexx.write(("say tlSearchListByTitle('Window %d')" % mapped).encode())
    t_empty = median_run(["regina", empty], env)
    t_search = median_run(["regina", search], env)
    t_wmctrl = median_run("wmctrl -l | grep 'Window %d'" % mapped, env, shell=True)
    t_xprop = median_run(["xprop", "-root", "_NET_CLIENT_LIST"], env)
    ratio = t_search / (t_xprop + t_empty)
    print("  Regina, load package only          %8.1f" % (t_empty * 1000))
    print("  Regina, tlSearchListByTitle         %8.1f" % (t_search * 1000))
    print("  wmctrl -l | grep                    %8.1f   (%.0fx the Regina search)" % (t_wmctrl * 1000, t_wmctrl / t_search))
    print("  xprop -root _NET_CLIENT_LIST        %8.1f" % (t_xprop * 1000))
    print("  Regina search / (xprop + Regina load) = %.2f, goal <= %.1f: %s" % (
        ratio, WHOLE_RUN_GOAL, "met" if ratio <= WHOLE_RUN_GOAL else "NOT met"))


def main():
    rexx = Rexx(BUILD)
    print("Round trips: %d ms added to every server reply; %d calls each, after the first;"
          % (DELAY * 1000, CALLS))
    print("wmctrl: one whole run at %d ms, connection set-up included" % (WMCTRL_DELAY * 1000))
    small = [n for n in WINDOWS if n <= OPENBOX_MOST]
    large = [n for n in WINDOWS if n > OPENBOX_MOST]
    if small:
        with Desktop() as desktop:
            mapped = measure(rexx, desktop, small, "openbox")
            print()
            fresh_replies(rexx, desktop, mapped)
            print()
            whole_runs(rexx, desktop, mapped)
    if large:
        print()
        with Desktop(manager_command=[LIST_MANAGER]) as desktop:
            mapped = measure(rexx, desktop, large, "list_manager (the benchmark's own)")
            print()
            fresh_replies(rexx, desktop, mapped)
            print()
            whole_runs(rexx, desktop, mapped)


if __name__ == "__main__":
    main()
