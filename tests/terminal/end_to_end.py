#!/usr/bin/env python3
"""Regina runs REXX programs with the built library in real terminals
(tmux panes of a given size); the test reads what the user sees: characters,
colours and the cursor. Usage: end_to_end.py <directory of libtlfunc.so>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rig import PRELUDE, REXX, REXX_SHELL, Tmux, report  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="tlfunc-terminal-")
tmux = Tmux(WORK, "tlfunc-e2e")
failures = []


def parse_sgr(params, pen):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            pen.update(fg=-1, bg=-1, blink=False, reverse=False)
        elif c == 7:
            pen["reverse"] = True
        elif c == 27:
            pen["reverse"] = False
        elif c == 5:
            pen["blink"] = True
        elif c == 25:
            pen["blink"] = False
        elif 30 <= c <= 37:
            pen["fg"] = c - 30
        elif 90 <= c <= 97:
            pen["fg"] = c - 90 + 8
        elif c == 39:
            pen["fg"] = -1
        elif 40 <= c <= 47:
            pen["bg"] = c - 40
        elif 100 <= c <= 107:
            pen["bg"] = c - 100 + 8
        elif c == 49:
            pen["bg"] = -1
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            pen["fg" if c == 38 else "bg"] = codes[i + 2]
            i += 2
        i += 1


class Screen:
    """A captured pane: rows of (character, fg, bg, blink, reverse) and the
    cursor."""

    def __init__(self, text, cursor):
        self.rows = []
        for line in text.split("\n"):
            pen = dict(fg=-1, bg=-1, blink=False, reverse=False)
            row = []
            for m in re.finditer(r"\x1b\[([0-9;]*)m|\x1b[^\[]|(.)", line):
                if m.group(2) is not None:
                    row.append((m.group(2), pen["fg"], pen["bg"], pen["blink"], pen["reverse"]))
                elif m.group(1) is not None:
                    parse_sgr(m.group(1), pen)
            self.rows.append(row)
        self.cursor = cursor

    def text(self, row):
        return "".join(c[0] for c in self.rows[row]).rstrip() if row < len(self.rows) else ""

    def cell(self, row, col):
        r = self.rows[row] if row < len(self.rows) else []
        return r[col] if col < len(r) else (" ", -1, -1, False, False)


def run(name, program, cols=80, rows=25, redirect=False, term=None, before="", in_tmux=False):
    """Runs the program in a fresh pane (a UTF-8 locale; TERM as tmux sets it
    unless given; `before` a shell command run first; TMUX unset, so that
    the terminal is asked where its cursor is, unless `in_tmux`); answers
    the screen and its stdout."""
    path = os.path.join(WORK, name + ".rex")
    with open(path, "w", encoding="latin-1") as f:
        f.write(PRELUDE + program)
    # Outside the multiplexer's knowledge unless asked: the terminal answers.
    pane = tmux.run("%s%sLC_ALL=C.UTF-8 %sLD_LIBRARY_PATH=%s %s %s %s"
                    % ("" if in_tmux else "env -u TMUX ", before, "TERM=%s " % term if term else "",
                       LIBDIR, REXX_SHELL, path,
                       "> stdout.txt 2>&1" if redirect else ""),
                    cols=cols, rows=rows, timeout=20)
    out = os.path.join(pane.folder, "stdout.txt")
    stdout = open(out, encoding="utf-8", errors="replace").read() if os.path.exists(out) else None
    return Screen(pane.text, pane.cursor), stdout


def expect(case, what, got, want):
    if got != want:
        failures.append("%s: %s: got %r, want %r" % (case, what, got, want))


def case_colours_and_box_drawing():
    s, _ = run("colours", "call CrtTextColor 14; call CrtTextBackground 1\n"
                          "call CrtWrite 'Hi'\n"
                          "call CrtSetAttr 7; call CrtWrite 'C9CDBB'x || ' ' || '8F'x\n")
    expect("colours", "text", s.text(0), "Hi╔═╗ П")
    expect("colours", "bright yellow on blue", s.cell(0, 0)[1:3], (11, 4))
    expect("colours", "default colours for 0x07", s.cell(0, 2)[1:3], (-1, -1))
    expect("colours", "cursor", s.cursor, (0, 7))


def case_control_bytes_are_symbols():
    s, _ = run("controls", "call CrtWrite '1B'x || '[31mred' || '09'x || '!'\n")
    expect("controls", "text", s.text(0), "←[31mred○!")
    expect("controls", "colour untouched", s.cell(0, 5)[1:3], (-1, -1))


def case_wrap_at_the_right_edge():
    s, _ = run("wrap", "call CrtGotoXY 79, 3; call CrtWrite 'abcd'\n")
    expect("wrap", "row 3 end", s.text(2)[-2:], "ab")
    expect("wrap", "row 4", s.text(3), "cd")
    expect("wrap", "cursor", s.cursor, (3, 2))


def case_scroll_at_the_bottom():
    s, _ = run("scroll", "call CrtWrite 'top'; call CrtGotoXY 1, 24; call CrtWrite 'second'\n"
                         "call CrtGotoXY 1, 25; call CrtWriteLn 'last'; call CrtWrite 'next'\n",
               rows=25)
    expect("scroll", "top line gone", s.text(0), "")
    expect("scroll", "lines moved up", (s.text(22), s.text(23), s.text(24)),
           ("second", "last", "next"))
    expect("scroll", "cursor", s.cursor, (24, 4))


def case_stdout_redirected():
    s, out = run("redirected", "call CrtWrite 'visible'\n", redirect=True)
    expect("redirected", "screen", s.text(0), "visible")
    expect("redirected", "file", out, "")


def case_say_between_writes():
    s, _ = run("say", "call CrtWrite 'a'; say 'b'; call CrtWrite 'c'\n")
    expect("say", "rows", (s.text(0), s.text(1)), ("ab", "c"))


# A write that goes out without a look for other output (text on the
# cursor's row, or a whole row from its start) still lands after a `say`,
# and the next question of the cursor finds the say all the same.
def case_say_between_writes_that_need_no_look():
    cases = [
        ("rows", "call CrtWrite copies('r', 80); say 'b'; call CrtWrite copies('s', 80)\n"
                 "call CrtWrite 'next'\n",
         ["r" * 80, "b", "s" * 80, "next"]),
        ("cells", "call CrtGotoXY 5, 1; say 'b'; call CrtWrite 'c'; call CrtGotoXY 3, 3\n"
                  "say 'd'; call CrtWrite 'e'\n",
         ["    b", "c", "  d", "e"]),
        ("where", "call CrtWrite 'a'; say 'b'; call CrtWrite 'cd'\n"
                  "x = CrtWhereX(); y = CrtWhereY(); call CrtWrite 'ef'\n"
                  "call CrtGotoXY 1, 4; call CrtWrite x y\n",
         ["ab", "cdef", "", "3 2"]),
        ("bottom", "call CrtGotoXY 1, 24; call CrtWrite copies('r', 80); say 'b'\n"
                   "call CrtWrite copies('s', 80); call CrtWrite 'next'\n",
         ["r" * 80, "b", "s" * 80, "next"]),
    ]
    for name, program, rows in cases:
        s, _ = run("nolook-" + name, program)
        first = 21 if name == "bottom" else 0
        expect("say without a look, " + name, "rows",
               [s.text(r) for r in range(first, first + len(rows))], rows)


def case_intensity():
    s, _ = run("blink", "call CrtSetAttr 159; call CrtWrite 'X'\n")
    expect("blink", "bit 7 blinks", s.cell(0, 0)[1:4], (15, 4, True))
    s, _ = run("bright", "call CrtSetAttr 159; call CrtWrite 'X'; call Intensity 1\n"
                         "call CrtWrite 'Y'\n")
    expect("bright", "text written before", s.cell(0, 0)[1:4], (15, 12, False))
    expect("bright", "text written after", s.cell(0, 1)[1:4], (15, 12, False))


def case_intensity_keeps_what_others_wrote():
    s, _ = run("keep", "call CrtWrite 'a'; call CrtSetAttr 159; call CrtWrite 'X'\n"
                       "say 'b'; call Intensity 1\n")
    expect("keep", "the say line stays", (s.text(0), s.text(1)), ("aXb", ""))
    expect("keep", "the bit 7 cell changed", s.cell(0, 1)[1:4], (15, 12, False))


# (TERM, what '9F'x shows after Intensity 1, what '1E'x shows, what '70'x
# shows) as (fg, bg, blink, reverse). tmux draws what it is sent, so this is
# what the package sends for each entry.
BRIGHT_CASES = [
    ("xterm", (15, 12, False, False), (11, 4, False, False), (0, 7, False, False)),
    ("screen", (15, 12, False, False), (11, 4, False, False), (0, 7, False, False)),
    ("xterm-256color", (15, 12, False, False), (11, 4, False, False), (0, 7, False, False)),
    ("linux", (15, 4, True, False), (11, 4, False, False), (0, 7, False, False)),
    ("vt100", (-1, -1, False, False), (-1, -1, False, False), (-1, -1, False, True)),
]


def case_bright_colours_for_each_entry():
    for term, bright_bg, bright_fg, bar in BRIGHT_CASES:
        s, _ = run("bright-" + term, "call Intensity 1; call CrtSetAttr 159; call CrtWrite 'X'\n"
                                     "call CrtSetAttr 30; call CrtWrite 'Y'\n"
                                     "call CrtSetAttr 112; call CrtWrite ' bar '\n", term=term)
        expect("bright " + term, "text", s.text(0), "XY bar")
        expect("bright " + term, "'9F'x", s.cell(0, 0)[1:], bright_bg)
        expect("bright " + term, "'1E'x", s.cell(0, 1)[1:], bright_fg)
        expect("bright " + term, "'70'x bar", s.cell(0, 2)[1:], bar)


def case_plain_text_without_cursor_addressing():
    directory_program = ("call CrtTextColor 14; call CrtWrite 'one'; call CrtWriteLn ''\n"
                         "call CrtWrite copies('x', 80); call CrtWrite 'next'\n"
                         "call CrtGotoXY 1, 1; call CrtClrScr; call CrtWriteLn 'last'\n")
    path = os.path.join(WORK, "dumb.rex")
    with open(path, "w") as f:
        f.write(PRELUDE + directory_program)
    pane = tmux.run("clear; TERM=dumb LC_ALL=C.UTF-8 LD_LIBRARY_PATH=%s %s %s" % (LIBDIR, REXX_SHELL, path),
                    record=True, timeout=20)
    s = Screen(pane.text, pane.cursor)
    expect("dumb", "rows in order", [s.text(r) for r in range(4)],
           ["one", "x" * 80, "next", "last"])
    # The cursor position request belongs to the terminal's set-up, not to
    # what the package draws.
    received = pane.received.replace(b"\x1b[6n", b"")
    received = received[received.find(b"one"):] if b"one" in received else received
    expect("dumb", "no escapes", b"\x1b" in received, False)


def case_text_mode_homes_the_cursor():
    s, _ = run("home", "call CrtGotoXY 30, 10; call CrtTextMode 3; call CrtWrite 'HEAD'\n")
    expect("home", "HEAD at the upper left", (s.text(0), s.text(9)), ("HEAD", ""))
    expect("home", "cursor", s.cursor, (0, 4))


# A logical screen taller than the terminal: a say on a row the terminal
# does not show scrolls the terminal, not the model; the screen is put
# back in step before the next write.
def case_say_on_a_hidden_row():
    s, _ = run("hidden", "call CrtTextMode 3; call CrtWrite 'row one'\n"
                         "call CrtGotoXY 1, 2; call CrtWrite 'row two'\n"
                         "call CrtGotoXY 1, 25; say 'hidden'\n"
                         "call CrtGotoXY 1, 3; call CrtWrite 'row three'\n", rows=24)
    expect("hidden row", "rows", [s.text(r) for r in range(3)], ["row one", "row two", "row three"])


# The package's own traffic, the desktop connection and the bell or the
# sound device, is not output on the terminal: a loop mixing it with
# console calls asks where the cursor is once, at the start.
def case_own_traffic_is_not_foreign():
    from x_desktop import Desktop
    path = os.path.join(WORK, "own.rex")
    with open(path, "w") as f:
        # CrtWhereX looks for foreign output on every pass.
        f.write(PRELUDE + "do 10; n = tlGetListSize(); call CrtGotoXY 1, 1; call CrtWrite n\n"
                "x = CrtWhereX(); end\n"
                "do 3; call DosBeep 440, 20; call CrtGotoXY 1, 2; call CrtWrite 'b'; x = CrtWhereX()\n"
                "end\n")
    if shutil.which("Xvfb") is None:
        print("SKIP own traffic: no Xvfb")
        return
    with Desktop() as desktop:
        pane = tmux.run("env -u TMUX DISPLAY=%s LC_ALL=C.UTF-8 LD_LIBRARY_PATH=%s regina %s"
                        % (desktop.display, LIBDIR, path), record=True, timeout=60)
    s = Screen(pane.text, pane.cursor)
    expect("own traffic", "questions", pane.received.count(b"\x1b[6n"), 1)
    expect("own traffic", "rows", (s.text(0)[:1].isdigit(), s.text(1)), (True, "b"))


# The package counts its own writes only once the console looks for other
# output, once a call, through one descriptor a thread: window list calls
# before any console call read no count; after one, each call reads it at
# most twice (its start and its end), however many services it uses.
def case_own_writes_counted_once_a_call():
    from x_desktop import Desktop
    if shutil.which("Xvfb") is None or shutil.which("strace") is None:
        print("SKIP own writes counted once a call: no Xvfb or no strace")
        return
    calls = 40
    path = os.path.join(WORK, "count.rex")
    with open(path, "w") as f:
        f.write(PRELUDE + "do %d; n = tlGetListSize(); end\n"
                "call CrtWrite 'x'\n"
                "do %d; n = tlGetListSize(); t = tlGetItemTitle(tlGetListItem(1)); end\n"
                % (calls, calls))
    trace = os.path.join(WORK, "count.trace")
    with Desktop() as desktop:
        desktop.client("Counted window")
        tmux.run("DISPLAY=%s LC_ALL=C.UTF-8 LD_LIBRARY_PATH=%s strace -f -e trace=openat,pread64 -o %s "
                 "regina %s" % (desktop.display, LIBDIR, trace, path), timeout=60)
    opens = reads = 0
    with open(trace) as f:
        for line in f:
            if "thread-self/io" in line:
                opens += 1
            elif "pread64(" in line and "wchar:" in line:
                reads += 1
    # The console's own look reads the process's count too: a few.
    expect("own writes", "opens of the thread's count", opens, 1)
    if reads > 2 * 3 * calls + 4:
        failures.append("own writes: %d reads of a count for %d passes of 3 list calls" % (reads, calls))


# Inside tmux the cursor is asked of tmux; what the tmux client it runs
# writes is the package's own, not output on the terminal: rows that wrap
# (each call looks for other output) ask tmux once, not once a row.
def case_tmux_asked_once():
    if shutil.which("strace") is None:
        print("SKIP tmux asked once: no strace")
        return
    path = os.path.join(WORK, "tmuxrows.rex")
    with open(path, "w") as f:
        f.write(PRELUDE + "do 200; call CrtWrite copies('r', 80); end\ncall CrtWrite 'end'\n")
    trace = os.path.join(WORK, "tmuxrows.trace")
    pane = tmux.run("printf abcde; LC_ALL=C.UTF-8 LD_LIBRARY_PATH=%s strace -f -e trace=execve -o %s regina %s"
                    % (LIBDIR, trace, path), record=True, timeout=120)
    with open(trace) as f:
        # The PATH's other folders are tried first: only the run that started counts.
        asked = sum(1 for line in f if "display-message" in line and line.rstrip().endswith("= 0"))
    expect("tmux asked once", "questions of tmux", asked, 1)
    expect("tmux asked once", "questions of the terminal", pane.received.count(b"6n"), 0)


def case_goto_and_where():
    s, out = run("goto", "call CrtGotoXY 10, 5; say CrtWhereX() CrtWhereY()\n"
                         "call CrtGotoXY 81, 5; say CrtWhereX() CrtWhereY()\n", redirect=True)
    expect("goto", "answers", out.split(), ["10", "5", "10", "5"])
    expect("goto", "cursor", s.cursor, (4, 9))


def case_text_mode():
    s, out = run("textmode", "call CrtWrite 'junk'; call CrtTextMode 3\n"
                             "call CrtGotoXY 3, 2; call CrtWrite 'new'\n"
                             "say CrtWhereX() CrtWhereY() CrtGetAttr()\n"
                             "call CrtTextMode 259; call CrtGotoXY 1, 50\n"
                             "say CrtWhereX() CrtWhereY()\n", cols=90, rows=30, redirect=True)
    expect("textmode", "answers", out.split(), ["6", "2", "7", "1", "50"])
    expect("textmode", "screen blanked by the 80x50 mode", s.text(0) + s.text(1), "")


def case_no_terminal():
    directory = os.path.join(WORK, "notty")
    os.makedirs(directory)
    with open(os.path.join(directory, "t.rex"), "w") as f:
        f.write(PRELUDE + "call CrtGotoXY 5, 6; call CrtWrite 'abc'\n"
                "say CrtWhereX() CrtWhereY() CrtGetAttr()\n"
                "call CrtTextMode 259; say CrtWhereY(); call CrtGotoXY 1, 50; say CrtWhereY()\n")
    env = dict(os.environ, LD_LIBRARY_PATH=LIBDIR)
    result = subprocess.run(["setsid", "-w"] + REXX + ["./t.rex"], cwd=directory, env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    expect("no terminal", "answers", result.stdout.split(), ["8", "6", "7", "1", "50"])


def main():
    try:
        for name, case in sorted(globals().items()):
            if name.startswith("case_"):
                try:
                    case()
                except Exception as e:  # a broken case must not hide the others
                    failures.append("%s: %r" % (name, e))
    finally:
        tmux.close()
        shutil.rmtree(WORK, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
