"""Calls from several ooRexx threads at once (ooRexx releases its lock
during an external call, so they overlap): 8 threads of mixed switch list
calls on a private desktop (Xvfb + openbox) with windows, and 4 threads
writing to the console in a tmux pane beside a thread of window list,
beep and other calls. Every answer must be the one a lone
thread gets, no run may crash, no write may tear another, and the terminal
must show what the library's screen model holds. Each case runs with the
package loaded by RxFuncAdd and, where the library is also an ooRexx native
package, by ::requires (whose calls are far cheaper, so overlap more). With
TLFUNC_TSAN_RUNTIME
(a library built with TLFUNC_TSAN), ThreadSanitizer must report nothing.
Usage:
    threads_test.py LIBDIR [RUNS]      (RUNS default 3; TLFUNC_TEST_REXX=oorexx)
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from rig import PRELUDE, REXX, REXX_SHELL, Rexx, Tmux, report, work_folder  # noqa: E402
from x_desktop import Desktop  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
TITLES = ["Thread window %d" % n for n in range(1, 6)]

# Each thread: 750 rounds of the four calls (3,000 calls), each answer
# checked against what the main thread saw alone; it answers its wrong count.
SWITCH_LIST = """
size = tlGetListSize()
do i = 1 to size
  item.i = tlGetListItem(i)
  title.i = tlGetItemTitle(item.i)
end
worker = .context~package~findRoutine('SWITCHLISTCALLS')
threads = .array~new
do t = 1 to 8
  threads[t] = worker~start('call', t, size, item., title.)
end
wrong = 0
do t = 1 to 8
  wrong = wrong + threads[t]~result
end
say 'size' size 'wrong' wrong
exit 0

::routine SwitchListCalls
  use arg t, size, item., title.
  wrong = 0
  do k = 1 to 750
    i = (k + t) // size + 1
    if tlGetListSize() <> size then wrong = wrong + 1
    if tlGetListItem(i) <> item.i then wrong = wrong + 1
    if tlGetItemTitle(item.i) <> title.i then wrong = wrong + 1
    if tlSearchListByTitle(substr(title.i, 2)) <> item.i then wrong = wrong + 1
  end
  return wrong
"""

# Each thread writes runs of 40 of its own letter from column 1 of its own
# row. Another thread may move the cursor between a thread's CrtGotoXY and
# its CrtWrite (two calls), so a run may land elsewhere, but always at
# column 1 or 41: each half row ends up blank or one letter's run; each
# write is followed by a question of the cursor, which looks for output
# that did not come from the console. A fifth thread meanwhile makes calls
# that take no console turn (a pause, the version, the window list, a beep,
# a line to a log file), whose ends must not touch the screen, and whose
# writes and descriptors come and go while the console looks. Then the main
# thread writes END at a known place.
CONSOLE = """
call CrtClrScr
worker = .context~package~findRoutine('CONSOLEWRITES')
threads = .array~new
do t = 1 to 4
  threads[t] = worker~start('call', t)
end
threads[5] = .context~package~findRoutine('OTHERCALLS')~start('call')
do t = 1 to 5
  discard = threads[t]~result
end
call CrtGotoXY 5, 23
call CrtWrite 'END'
call lineout 'cursor', CrtWhereX() CrtWhereY()
exit 0

::routine ConsoleWrites
  use arg t
  letter = substr('ABCD', t, 1)
  do k = 1 to 150
    call CrtGotoXY 1, 2 * t
    call CrtWrite copies(letter, 40)
    x = CrtWhereX()
  end

::routine OtherCalls
  do k = 1 to 300
    call DosSleep 0
    v = tlGetVersion()
    n = tlGetListSize()
    if k // 30 = 0 then call DosBeep 880, 1
    call lineout 'log', k n
    call lineout 'log'  /* closed: the line is written now */
  end
"""

SGR = re.compile(r"\x1b\[[0-9;]*m")
REQUIRES = "::requires 'tlfunc' LIBRARY\n"


def ways():
    """The ways of loading the package this build has: (name, program head, program tail)."""
    exports = subprocess.run(["nm", "-D", "--defined-only", os.path.join(LIBDIR, "libtlfunc.so")],
                             capture_output=True, text=True).stdout
    found = [("RxFuncAdd", PRELUDE, "")]
    if " RexxGetPackage" in exports:
        found.append(("::requires", "", REQUIRES))
    return found


def write(work, name, way, body):
    path = os.path.join(work, name + ".rex")
    with open(path, "w") as f:
        f.write(way[1] + body + way[2])
    return path


def sanitizer_env(work):
    """What a run under ThreadSanitizer needs: its runtime and its reports' folder."""
    runtime = os.environ.get("TLFUNC_TSAN_RUNTIME")
    if not runtime:
        return {}
    suppressions = os.path.join(HERE, "interpreter.tsan.supp")
    return {"TLFUNC_TSAN_RUNTIME": runtime, "TSAN_OPTIONS": "log_path=%s/tsan:suppressions=%s" % (work, suppressions)}


def sanitizer_reports(work):
    failures = []
    for name in sorted(os.listdir(work)):
        if name.startswith("tsan"):
            with open(os.path.join(work, name), errors="replace") as f:
                failures.append("ThreadSanitizer: " + f.read()[:3000])
            os.remove(os.path.join(work, name))
    return failures


def run_switch_list(rexx, desktop, work, way):
    env = dict(rexx.env(desktop.env), **sanitizer_env(work))
    done = subprocess.run(REXX + [write(work, "switchlist", way, SWITCH_LIST)], env=env, capture_output=True,
                          timeout=120, stdin=subprocess.DEVNULL)
    said = done.stdout.decode(errors="replace").strip()
    if done.returncode != 0 or said != "size %d wrong 0" % len(TITLES):
        return ["switch list, %s: status %d, said %r, stderr %r" % (way[0], done.returncode, said, done.stderr[-400:])]
    return []


def run_console(tmux, desktop, work, way):
    path = write(work, "console", way, CONSOLE)
    sanitizer = "".join("%s=%s " % pair for pair in sanitizer_env(work).items())
    pane = tmux.run("%sDISPLAY=%s LC_ALL=C.UTF-8 LD_LIBRARY_PATH=%s %s %s"
                    % (sanitizer, desktop.display, LIBDIR, REXX_SHELL, path), cols=80, rows=25, timeout=60)
    rows = [SGR.sub("", line).ljust(80)[:80] for line in pane.text.split("\n")[:25]]
    failures = []
    for r, row in enumerate(rows[:22]):
        for half in (row[:40], row[40:]):
            if half.strip() and not re.fullmatch(r"([A-D])\1{39}", half):
                failures.append("console, %s: " % way[0] + "a torn write on row %d: %r" % (r + 1, row))
    if rows[22][4:7] != "END":
        failures.append("console, %s: " % way[0] + "END is not at column 5 of row 23: %r" % rows[22])
    said = {}
    for name in ("done", "cursor"):
        if os.path.exists(os.path.join(pane.folder, name)):
            with open(os.path.join(pane.folder, name)) as f:
                said[name] = f.read().strip()
    if said != {"done": "0", "cursor": "8 23"} or pane.cursor != (22, 7):
        failures.append("console, %s: " % way[0] + "the run ended with %r, the cursor at %r" % (said, pane.cursor))
    return failures


def main():
    if os.environ.get("TLFUNC_TEST_REXX") != "oorexx":
        print("skipped: threads need ooRexx (TLFUNC_TEST_REXX=oorexx OOREXX_HOME=...)")
        return 77
    failures = []
    work = work_folder("tl-threads-")
    tmux = Tmux(work, "tl-threads")
    try:
        with Desktop() as desktop:
            desktop.client(*TITLES)
            rexx = Rexx(LIBDIR)
            for _ in range(RUNS):
                for way in ways():
                    failures += run_switch_list(rexx, desktop, work, way)
                    failures += run_console(tmux, desktop, work, way)
                    failures += sanitizer_reports(work)
        print("%d runs of each case, loaded by %s" % (RUNS, " and ".join(way[0] for way in ways())))
    finally:
        tmux.close()
        shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
