#!/usr/bin/env python3
"""GNOME Shell's switch list, through the package's extension, beside
sway's, both headless in one run, with 10, 100 and 500 windows (one test
client process opens them all on each).

The loop: a REXX program walks every window as users write it,
    do i = 1 to tlGetListSize(); h = tlGetListItem(i); t = tlGetItemTitle(h); end
timed inside Regina (time('R') / time('E')) after a first call has opened
the connection, so start-up is not counted; runs taken in turn on the two
desktops, medians. Per call: the loop's time over its 1 + 2N calls. System
calls per call: those of Regina's run with the loop less those of a run
with the first call alone (strace -c), over the calls; sendmsg is the
messages sent, one per round trip.

The extension's own work: inside the shell (through Eval, which the tests'
rig extension allows), the time to pack the list of every window, as a
change makes it do, median of 50 (microseconds).

Goals at 500 windows: the loop within 2x sway's; the extension's packing
well under one frame (16 ms).

    gnome_bench.py BUILD_DIR
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests")
sys.path.insert(0, os.path.join(TESTS, "gnome"))
sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
os.environ.setdefault("WAYLAND_CLIENT", os.path.join(BUILD, "tests", "wayland", "wayland_client"))
import gnome_shell  # noqa: E402
from compositor import Compositor  # noqa: E402
from processes import as_user  # noqa: E402
from wayland_bench import FIRST_CALL, LOOP, run_rexx  # noqa: E402

gnome_shell.own_namespace()
WINDOWS = [int(n) for n in os.environ.get("BENCH_WINDOWS", "10 100 500").split()]
RUNS = 5
LOOP_GOAL = 2.0  # times sway's loop at 500 windows
FRAME = 16000.0  # microseconds
PACKING = ("(() => { const list = Main.extensionManager.lookup('%s').stateObj._service._list;"
           " const times = []; for (let k = 0; k < 50; k++) { list._packed = null;"
           " const start = GLib.get_monotonic_time(); list.reply(0); times.push(GLib.get_monotonic_time() - start); }"
           " times.sort((a, b) => a - b); return times[25]; })()" % gnome_shell.UUID)


def syscalls(rexx, env, body, folder):
    """Counts of each system call of a Regina run of `body`, as the
    desktop's user: the session bus lets no other user in."""
    path = rexx.write(body)
    report = tempfile.mktemp(suffix=".strace", dir=folder)
    subprocess.run(["strace", "-f", "-c", "-o", report, "regina", path], env=env, capture_output=True,
                   timeout=120, **as_user(rexx.user))
    counts = {}
    with open(report) as f:
        for line in f.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1].isidentifier() and fields[3].isdigit():
                counts[fields[-1]] = int(fields[3])
    return counts


def per_call(rexx, env, have_strace, calls, folder):
    if not have_strace:
        return float("nan"), float("nan")
    loop_counts, first_counts = syscalls(rexx, env, LOOP, folder), syscalls(rexx, env, FIRST_CALL, folder)
    sends = (loop_counts.get("sendmsg", 0) - first_counts.get("sendmsg", 0)) / calls
    total = (sum(loop_counts.values()) - sum(first_counts.values())) / calls
    return sends, total


def main():
    form = gnome_shell.extension_form()
    shell = gnome_shell.GnomeShell([os.path.join(BUILD, "gnome-extension", form),
                                    os.path.join(BUILD, "tests", "gnome", "rig-extension", form)])
    with shell, Compositor("sway") as sway:
        desktops = [("gnome", shell, shell.rexx(BUILD)), ("sway", sway, sway.rexx(BUILD))]
        # Wayland windows only: no X display, on either.
        envs = {name: rexx.env(dict((k, v) for k, v in desktop.env.items() if k != "DISPLAY"))
                for name, desktop, rexx in desktops}
        have_strace = shutil.which("strace") is not None
        print("GNOME Shell %s headless (the package's extension) beside sway headless; one test client"
              " process holding the windows on each" % gnome_shell.shell_major())
        print("%-8s %-6s %10s %12s | %14s %14s | %12s | %s" % (
            "windows", "where", "loop s", "per call us", "sendmsg/call", "syscalls/call", "packing us", "goal"))
        open_windows = 0
        failures = []
        for count in WINDOWS:
            for _, desktop, _ in desktops:
                desktop.client("Bench window", count=count - open_windows)
            open_windows = count
            loops = {name: [] for name, _, _ in desktops}
            listed = {}
            for _ in range(RUNS):  # in turn, so that both see the same machine
                for name, _, rexx in desktops:
                    seconds, n = run_rexx(rexx, envs[name], LOOP)
                    loops[name].append(float(seconds))
                    listed[name] = int(n)
            loop = {name: statistics.median(times) for name, times in loops.items()}
            packing = shell.eval(PACKING)
            for name, desktop, rexx in desktops:
                calls = 1 + 2 * listed[name]
                sends, total = per_call(rexx, envs[name], have_strace, calls, desktop.run_dir)
                goal = ""
                if count == 500 and name == "gnome":
                    met_loop = loop["gnome"] <= LOOP_GOAL * loop["sway"]
                    met_packing = packing < FRAME
                    goal = "loop <= %gx sway's: %s; packing < %g us: %s" % (
                        LOOP_GOAL, "met" if met_loop else "MISSED", FRAME, "met" if met_packing else "MISSED")
                    if not (met_loop and met_packing):
                        failures.append(count)
                print("%-8d %-6s %10.4f %12.1f | %14.2f %14.2f | %12s | %s" % (
                    listed[name], name, loop[name], loop[name] / calls * 1e6, sends, total,
                    "%.0f" % packing if name == "gnome" else "", goal))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
