#!/usr/bin/env python3
"""Switch list cost on a private desktop (Xvfb + openbox) with 10, 100 and
500 client windows (one test client process maps them all).

Round trips: every reply from the X server goes through a local proxy that
holds it back DELAY ms, as a slow link would. A call that waits n times for
the server takes n x DELAY longer than on the direct socket, so
    round trips per call = (time over the proxy - time direct) / DELAY.
Calls are timed inside the REXX program (time('R') / time('E')) after a
first call has opened the connection, so start-up is not counted.

Whole runs: wall-clock medians of a complete Regina process that loads the
package and searches the list once, against `wmctrl -l | grep` and against
`xprop -root _NET_CLIENT_LIST` (the least a process can do that connects
and reads the list), on the direct socket.

    switchlist_bench.py BUILD_DIR [TEST_CLIENT]
"""
import os
import queue
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
from desktop import Desktop, Rexx  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
os.environ.setdefault("TEST_CLIENT", sys.argv[2] if len(sys.argv) > 2 else
                      os.path.join(BUILD, "tests", "desktop", "test_client"))
DELAY = 0.020
WMCTRL_DELAY = 0.002
CALLS = 10
RUNS = 15
WINDOWS = [int(n) for n in os.environ.get("BENCH_WINDOWS", "10 100 500").split()]


class DelayProxy:
    """A display :M whose server replies arrive DELAY late, in order."""

    def __init__(self, display, delay):
        self.delay = delay
        self.server_path = "/tmp/.X11-unix/X" + display.lstrip(":")
        number = int(display.lstrip(":")) + 50
        while os.path.exists("/tmp/.X11-unix/X%d" % number):
            number += 1
        self.path = "/tmp/.X11-unix/X%d" % number
        self.display = ":%d" % number
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(self.path)
        self.listener.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self.listener.close()
        os.unlink(self.path)

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX)
            server.connect(self.server_path)
            threading.Thread(target=self._pump, args=(client, server, 0), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, self.delay), daemon=True).start()

    @staticmethod
    def _pump(source, target, delay):
        # Stamped on arrival, sent when due: chunks keep their order and
        # their spacing, each one exactly `delay` late.
        chunks = queue.Queue()

        def send():
            while (item := chunks.get()) is not None:
                due, data = item
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                try:
                    target.sendall(data)
                except OSError:
                    break
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        threading.Thread(target=send, daemon=True).start()
        try:
            while data := source.recv(1 << 16):
                chunks.put((time.monotonic() + delay, data))
        except OSError:
            pass
        chunks.put(None)


def timed_calls(rexx, env, call):
    """Seconds per call of `call`: CALLS of them timed inside Regina."""
    body = ("x = %s\ncall time 'R'\ndo %d; x = %s; end\nsay time('E')" % (call, CALLS, call)).encode()
    status, out, err = rexx.run(body, env, timeout=300)
    if status:
        raise RuntimeError(err.decode())
    return float(out.split()[-1]) / CALLS


def round_trips(direct, delayed, delay=DELAY):
    return max(0.0, (delayed - direct) / delay)


def median_run(command, env, shell=False, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, env=env, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    rexx = Rexx(BUILD)
    with Desktop() as desktop:
        proxy = DelayProxy(desktop.display, DELAY)
        slow = dict(desktop.env, DISPLAY=proxy.display)
        # wmctrl waits thousands of times at 500 windows: a shorter delay
        # keeps its one timed run short.
        wmctrl_proxy = DelayProxy(desktop.display, WMCTRL_DELAY)
        wmctrl_slow = dict(desktop.env, DISPLAY=wmctrl_proxy.display)
        mapped = 0
        print("Round trips per call (%d ms added to every server reply; %d calls each, after the first;"
              % (DELAY * 1000, CALLS))
        print("wmctrl: one whole run at %d ms, connection set-up included)" % (WMCTRL_DELAY * 1000))
        print("%-8s %14s %14s %20s %15s %13s %10s" % ("windows", "tlGetListSize", "tlGetListItem",
                                                      "tlSearchListByTitle", "tlGetItemTitle", "tlGetCurrent",
                                                      "wmctrl -l"))
        for windows in WINDOWS:
            desktop.client("Window", count=windows - mapped)
            mapped = windows
            first = desktop.client_list()[0]
            calls = ["tlGetListSize()", "tlGetListItem(1)", "tlSearchListByTitle('no such title')",
                     "tlGetItemTitle(%d)" % first, "tlGetCurrent()"]
            figures = [round_trips(timed_calls(rexx, desktop.env, c), timed_calls(rexx, slow, c)) for c in calls]
            wmctrl = round_trips(median_run(["wmctrl", "-l"], desktop.env),
                                 median_run(["wmctrl", "-l"], wmctrl_slow, runs=1), WMCTRL_DELAY)
            print("%-8d %14.1f %14.1f %20.1f %15.1f %13.1f %10.0f" % (windows, *figures, wmctrl))
        proxy.close()
        wmctrl_proxy.close()

        print()
        print("Whole runs with %d windows, direct socket (median of %d, ms)" % (mapped, RUNS))
        env = rexx.env(desktop.env)
        empty = rexx.write(b"")
        search = rexx.write(b"say tlSearchListByTitle('Window 500')")
        t_empty = median_run(["regina", empty], env)
        t_search = median_run(["regina", search], env)
        t_wmctrl = median_run("wmctrl -l | grep 'Window 500'", env, shell=True)
        t_xprop = median_run(["xprop", "-root", "_NET_CLIENT_LIST"], env)
        print("  Regina, load package only          %8.1f" % (t_empty * 1000))
        print("  Regina, tlSearchListByTitle         %8.1f" % (t_search * 1000))
        print("  wmctrl -l | grep                    %8.1f   (%.0fx the Regina search)" % (t_wmctrl * 1000, t_wmctrl / t_search))
        print("  xprop -root _NET_CLIENT_LIST        %8.1f" % (t_xprop * 1000))
        print("  Regina search / (xprop + Regina load) = %.2f" % (t_search / (t_xprop + t_empty)))


if __name__ == "__main__":
    main()
