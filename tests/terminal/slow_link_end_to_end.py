#!/usr/bin/env python3
"""Regina with the built library at the end of a slow link (slow_link.py in
a tmux pane): the terminal's answers to cursor queries come back late
(250 ms, 1 s) or never, and two programs of one pipeline share the
terminal. No answer may show on the screen or reach the input that the
shell reads next, and a say then a CrtWrite land where they should. And a
program without a controlling terminal draws on the one standard output is.
Keys typed while the package asks reach the program once, in order, and
show once, also where the kernel cannot put keys back (a preloaded shim
refuses TIOCSTI), and no reply, whole, late or cut short, reaches it.
Usage: slow_link_end_to_end.py <directory of libtlfunc.so> <no_tiocsti shim>"""
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from rig import PRELUDE, Tmux  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
NO_TIOCSTI = os.path.abspath(sys.argv[2])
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


def run(case, delay, commands, link="", echoed=False):
    """Runs the shell commands behind a link of that delay (and the link's
    options); answers the screen's rows. The shell reads what is left in
    the input at the end."""
    script = ("export LD_LIBRARY_PATH=%s; %s; read -t 1 -r left; echo \"left=[$left]\""
              % (LIBDIR, commands))
    pane = tmux.run("python3 %s %s %s bash -c %s" % (os.path.join(HERE, "slow_link.py"), link,
                                                     delay, shell_quote(script)))
    rows = [re.sub(r"\x1b\[[0-9;]*m", "", row).rstrip() for row in pane.text.split("\n")]
    shown = [row for row in rows if REPORT.search(row) or "^[" in row]
    if not echoed:
        expect(case, "answers shown on the screen", shown, [])
    expect(case, "what the shell read next", [m for row in rows for m in re.findall(r"left=\[.*", row)],
           ["left=[]"])
    return rows


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def on(text, ms, keys):
    return "--on %s %d %s " % (shell_quote(text), ms, shell_quote(keys))


# A program that asks where the cursor is after a say (READY), makes more
# console calls, then reads a line (after GO). (case, delay, link options,
# calls between, what the shell runs first, what pull must get.)
TYPED = "say 'READY'; y = CrtWhereY()\n%s\nsay 'GO'; parse pull line; say 'got[' || line || ']'\n"
THIRTY_WRITES = "do 30; call CrtWrite 'x'; end"
TYPED_CASES = [
    # Nothing answers: the keys typed during the wait go back once.
    ("no answer, keys during the wait", "never", on("READY", 100, "ab") + on("GO", 300, "\\r"),
     THIRTY_WRITES, "", "ab"),
    # An answer later than the wait, taken out of the input by a later call
    # (the kernel has echoed it: that much shows).
    ("late answer", "2.5", on("READY", 100, "ab") + on("GO", 300, "c\\r"),
     "address system 'sleep 2'; call CrtWrite 'x'", "", "abc"),
    # An answer cut short is no typing.
    ("answer cut short", "0", "--cut 5 " + on("GO", 300, "z\\r"),
     "do 5; call CrtWrite 'x'; end", "", "z"),
    # Where keys cannot be given back, the package reads none of them.
    ("no TIOCSTI", "0.3", on("READY", 50, "abc") + on("GO", 300, "\\r"),
     THIRTY_WRITES, "LD_PRELOAD=%s " % NO_TIOCSTI, "abc"),
]


def case_typed_keys():
    for case, delay, link, between, before, want in TYPED_CASES:
        path = program("typed.rex", TYPED % between)
        rows = run(case, delay, "%sregina %s" % (before, path), link, echoed=case == "late answer")
        got = [m for row in rows for m in re.findall(r"got\[[^]]*\]", row)]
        expect(case, "what pull got", got, ["got[%s]" % want])
        text = "\n".join(row for row in rows if "got[" not in row)
        expect(case, "times the keys show", text.count(want[:2]), 1)


# A terminal that never answers: after its one question, the calls that
# follow look for a late answer now and then, not each one in full (the
# look changes the terminal's modes, takes a lock, holds signals).
def case_calls_after_no_answer():
    if shutil.which("strace") is None:
        print("SKIP calls after no answer: no strace")
        return
    calls = 3000
    path = program("silent.rex", "call CrtWrite 'a'; do %d; call CrtWrite 'x'; end\n" % calls)
    trace = os.path.join(WORK, "silent.trace")
    run("calls after no answer", "never", "strace -f -c -o %s regina %s" % (trace, path))
    counts = {}
    with open(trace) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in ("ioctl", "flock", "rt_sigprocmask"):
                counts[fields[-1]] = int(fields[3])
    for name in ("ioctl", "flock", "rt_sigprocmask"):
        if counts.get(name, 0) > calls // 10:
            failures.append("calls after no answer: %d %s for %d calls" % (counts[name], name, calls))


# Where the kernel refuses to put keys back, the terminal is never asked;
# inside tmux or screen the multiplexer is, so that every position after a
# say is right all the same.
def case_multiplexer_answers_where_keys_cannot_go_back():
    where = "call CrtWrite 'a'; say ''\n" \
            "do r = 1 to 3; say copies('s', r); call lineout 'where', CrtWhereX() CrtWhereY(); end\n"
    path = program("where.rex", where)
    command = "LD_PRELOAD=%s LD_LIBRARY_PATH=%s regina %s" % (NO_TIOCSTI, LIBDIR, path)
    runs = [("tmux", command)]
    if shutil.which("screen"):
        runs.append(("screen", "screen -D -m -S tl-where-%d sh -c %s" % (os.getpid(), shell_quote(command))))
    else:
        print("SKIP multiplexer answers, screen: no screen")
    for name, line in runs:
        pane = tmux.run(line, record=True)
        answers = open(os.path.join(pane.folder, "where")).read().split("\n")[:3]
        expect("no TIOCSTI inside %s" % name, "positions after each say", answers, ["1 3", "1 4", "1 5"])
        expect("no TIOCSTI inside %s" % name, "questions on the terminal",
               pane.received.count(b"6n"), 0)


def main():
    single = program("single.rex", "say 'hello'\ncall CrtWrite 'X'\n")
    first = program("a.rex", "call CrtGotoXY 1, 3; call CrtWrite 'from a'\nsay 'piped'\n")
    second = program("b.rex", "parse pull line\nsay 'b got' line\ncall CrtWrite 'B'\n")
    detached = program("detached.rex", "call CrtGotoXY 5, 3; call CrtWrite 'shown'\n")
    try:
        # No controlling terminal (setsid), standard output on the terminal.
        rows = run("setsid", "0", "setsid -w regina %s" % detached)
        expect("setsid", "row 3", rows[2], "    shownleft=[]")
        rows = run("setsid, say then CrtWrite", "0", "setsid -w regina %s" % single)
        expect("setsid, say then CrtWrite", "rows", rows[:2], ["hello", "Xleft=[]"])
        for delay in ("0", "0.25", "1", "never"):
            case = "delay %s" % delay
            rows = run(case + ", say then CrtWrite", delay, "regina %s" % single)
            # Without an answer the text goes where the terminal's cursor is.
            expect(case, "rows", rows[:2], ["hello", "Xleft=[]"])
            rows = run(case + ", pipeline", delay, "regina %s | regina %s" % (first, second))
            if delay != "never":
                expect(case + ", pipeline", "rows", rows[2:4], ["from ab got piped", "Bleft=[]"])
        rows = run("no TIOCSTI, say then CrtWrite", "0", "LD_PRELOAD=%s regina %s" % (NO_TIOCSTI, single))
        expect("no TIOCSTI", "rows", rows[:2], ["hello", "Xleft=[]"])
        case_typed_keys()
        case_calls_after_no_answer()
        case_multiplexer_answers_where_keys_cannot_go_back()
    finally:
        tmux.close()
        shutil.rmtree(WORK, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
