#!/usr/bin/env python3
"""Regina with the built library at the end of a slow link (slow_link.py in
a tmux pane): the terminal's answers to cursor queries come back late
(250 ms, 1 s) or never, and two programs of one pipeline share the
terminal. No answer may show on the screen or reach the input that the
shell reads next, and a say then a CrtWrite land where they should. And a
program without a controlling terminal draws on the one standard output is.
Usage: slow_link_end_to_end.py <directory of libtlfunc.so>"""
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from rig import PRELUDE, Tmux  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="tlfunc-slow-")
tmux = Tmux(WORK, "tlfunc-slow")
failures = []
REPORT = re.compile(r"\[\d+;\d+R")


def expect(case, what, got, want):
    if got != want:
        failures.append("%s: %s: got %r, want %r" % (case, what, got, want))


def program(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w") as f:
        f.write(PRELUDE + text)
    return path


def run(case, delay, commands):
    """Runs the shell commands behind a link of that delay; answers the
    screen's rows. The shell reads what is left in the input at the end."""
    script = ("export LD_LIBRARY_PATH=%s; %s; read -t 1 -r left; echo \"left=[$left]\""
              % (LIBDIR, commands))
    pane = tmux.run("python3 %s %s bash -c %s" % (os.path.join(HERE, "slow_link.py"), delay,
                                                  shell_quote(script)))
    rows = [re.sub(r"\x1b\[[0-9;]*m", "", row).rstrip() for row in pane.text.split("\n")]
    shown = [row for row in rows if REPORT.search(row) or "^[" in row]
    expect(case, "answers shown on the screen", shown, [])
    expect(case, "what the shell read next", [m for row in rows for m in re.findall(r"left=\[.*", row)],
           ["left=[]"])
    return rows


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main():
    single = program("single.rex", "say 'hello'\ncall CrtWrite 'X'\n")
    first = program("a.rex", "call CrtGotoXY 1, 3; call CrtWrite 'from a'\nsay 'piped'\n")
    second = program("b.rex", "parse pull line\nsay 'b got' line\ncall CrtWrite 'B'\n")
    detached = program("detached.rex", "call CrtGotoXY 5, 3; call CrtWrite 'shown'\n")
    try:
        # No controlling terminal (setsid), standard output on the terminal.
        rows = run("setsid", "0", "setsid -w regina %s" % detached)
        expect("setsid", "row 3", rows[2], "    shownleft=[]")
        for delay in ("0", "0.25", "1", "never"):
            case = "delay %s" % delay
            rows = run(case + ", say then CrtWrite", delay, "regina %s" % single)
            if delay != "never":  # without an answer the position after a say is unknown
                expect(case, "rows", rows[:2], ["hello", "Xleft=[]"])
            rows = run(case + ", pipeline", delay, "regina %s | regina %s" % (first, second))
            if delay != "never":
                expect(case + ", pipeline", "rows", rows[2:4], ["from ab got piped", "Bleft=[]"])
    finally:
        tmux.close()
        shutil.rmtree(WORK, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
