#!/usr/bin/env python3
"""Regina runs one REXX program with the built library in real terminal
emulators on a private X server (xterm, rxvt-unicode, st, mlterm, and GNU
screen and tmux inside xterm), under several TERM entries and locales. The
test reads what the user sees from a screenshot: before the program runs,
the terminal shows a calibration pattern written by the shell (its cell grid
and its own sixteen colours); then each cell of the program's output is
checked at its pixels against the model of what that cell should show.
Usage: emulators.py <directory of libtlfunc.so> [TERMINAL]
TERMINAL (xterm, urxvt, st, mlterm, screen, tmux) runs that one's cases
only; one that is not installed is skipped (exit status 77), as Debian 13
has no mlterm."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from processes import stop, wait_until  # noqa: E402
from rig import PRELUDE, report  # noqa: E402
from skip import SKIPPED  # noqa: E402
from x_desktop import Desktop  # noqa: E402

LIBDIR = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
TERMINAL = sys.argv[2] if len(sys.argv) > 2 else ""
LOCALES = ""
COLS, ROWS = 80, 25
FONT = "DejaVu Sans Mono:pixelsize=13"

# One screen of the program: row 1 the colours (Intensity 1 first), row 4
# text that would set the window title if its box-drawing byte went out as
# an 8-bit control (0x9D, OSC) and the bell of the next call ended it, row 2
# box drawing and a Cyrillic letter.
PROGRAM = (PRELUDE +
           "call Intensity 1\n"
           "call CrtSetAttr 159; call CrtWrite ' X '\n"
           "call CrtSetAttr 30; call CrtWrite ' Y '\n"
           "call CrtSetAttr 112; call CrtWrite ' bar '\n"
           "call CrtSetAttr 7\n"
           "call CrtGotoXY 1, 4; call CrtWrite 'BC'x || '2;TITLE'; call CrtWrite '07'x\n"
           "call CrtWrite 'end'\n"
           "call CrtGotoXY 1, 2; call CrtWrite 'CDCDCD'x || ' ' || '8F'x\n")

# A text mode switch on a terminal of another size: mlterm carries out the
# resize request; the rows written right after it must all be there.
RESIZE_PROGRAM = (PRELUDE +
                  "call CrtGotoXY 30, 10; call CrtTextMode 3\n"
                  "do i = 1 to 6; call CrtWriteLn 'row' i; end\n")
RESIZE_FROM = (100, 30)

# The calibration, in the terminal's own colours: row 1 red from edge to
# edge (the grid), row 2 the sixteen backgrounds, then the default
# background and, reversed, the default foreground; row 3 what the box
# drawing and the Cyrillic letter should look like in the locale (octal
# escapes for printf).
CALIBRATION = ("printf '\\033[?25l\\033[H\\033[2J\\033[41m%%80s\\033[m\\r\\n' ''; "
               "for c in 40 41 42 43 44 45 46 47 100 101 102 103 104 105 106 107; do "
               "printf '\\033[%%sm \\033[m' $c; done; printf ' \\033[7m \\033[m\\r\\n%s'")
# UTF-8: the characters themselves; elsewhere the line-drawing set's
# horizontal line and the substitute.
REFERENCE_UTF8 = "".join("\\%03o" % b for b in "═П".encode())
REFERENCE_8BIT = "\\033(0q\\033(B?"


def terminal_command(kind, title, script, inside, size=(COLS, ROWS)):
    geometry = "%dx%d+0+0" % size
    if kind == "xterm":
        # A multiplexer inside is told the sixteen colours are there.
        own = ["-tn", "xterm-256color"] if inside else []
        return ["xterm", "-geometry", geometry, "-T", title, "-b", "2", "-fa", FONT] + own + [
                "-xrm", "XTerm*allowTitleOps: true", "-e", "sh", script]
    if kind == "urxvt":
        return ["urxvt", "-geometry", geometry, "-title", title, "-b", "2", "-fn",
                "xft:" + FONT, "-e", "sh", script]
    if kind == "st":
        return ["st", "-g", geometry, "-t", title, "-f", FONT, "-e", "sh", script]
    if kind == "mlterm":
        return ["mlterm", "-g", geometry, "-T", title, "-e", "sh", script]
    raise ValueError(kind)


# -- screenshots -------------------------------------------------------------

class Shot:
    """The root window as (width, height, rgb rows), read from xwd."""

    def __init__(self, env):
        data = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True,
                              check=True, timeout=30).stdout
        fields = struct.unpack(">25I", data[:100])
        header, width, height = fields[0], fields[4], fields[5]
        byte_order, bpp, line, ncolors = fields[7], fields[11], fields[12], fields[19]
        if bpp != 32:
            raise RuntimeError("xwd: %d bits per pixel" % bpp)
        start = header + 12 * ncolors
        self.width, self.height = width, height
        self.pixels = data[start:start + line * height]
        self.line, self.little = line, byte_order == 0

    def at(self, x, y):
        i = y * self.line + 4 * x
        p = self.pixels[i:i + 4]
        if self.little:
            return (p[2], p[1], p[0])
        return (p[1], p[2], p[3])


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


class Grid:
    """Cell geometry and the terminal's colours, from the calibration shot."""

    def __init__(self, shot):
        start = next(((x, x) for x in range(min(shot.width, shot.height) // 2)
                      if _reddish(shot.at(x, x))), None)
        if start is None:
            raise RuntimeError("no calibration pattern on the screen")
        x0 = start[0]
        while x0 > 0 and _reddish(shot.at(x0 - 1, start[1])):
            x0 -= 1
        y0 = start[1]
        while y0 > 0 and _reddish(shot.at(start[0], y0 - 1)):
            y0 -= 1
        x1 = x0
        while x1 + 1 < shot.width and _reddish(shot.at(x1 + 1, y0 + 1)):
            x1 += 1
        y1 = y0
        while y1 + 1 < shot.height and _reddish(shot.at(x0 + 1, y1 + 1)):
            y1 += 1
        self.x0, self.y0 = x0, y0
        self.w = (x1 - x0 + 1) / COLS
        self.h = y1 - y0 + 1
        self.palette = [self.centre(shot, 1, c) for c in range(16)]
        self.default_bg = self.centre(shot, 1, 16)
        self.default_fg = self.centre(shot, 1, 17)
        self.box_glyph = self.cell(shot, 2, 0)[2]
        self.letter_glyph = self.cell(shot, 2, 1)[2]

    def box(self, row, col):
        left = int(round(self.x0 + col * self.w))
        right = int(round(self.x0 + (col + 1) * self.w))
        return left, self.y0 + row * self.h, right, self.y0 + (row + 1) * self.h

    def centre(self, shot, row, col):
        left, top, right, bottom = self.box(row, col)
        return shot.at((left + right) // 2, (top + bottom) // 2)

    def colour(self, index):
        return {"fg": self.default_fg, "bg": self.default_bg}.get(index) or self.palette[index]

    def cell(self, shot, row, col):
        """(background, ink colour or None, ink mask rows) of a cell."""
        left, top, right, bottom = self.box(row, col)
        counts = {}
        pixels = [[shot.at(x, y) for x in range(left, right)] for y in range(top, bottom)]
        for line in pixels:
            for p in line:
                counts[p] = counts.get(p, 0) + 1
        bg = max(counts, key=counts.get)
        far = [p for p in counts if distance(p, bg) > 60]
        # The stroke's core: the colour farthest from the background that
        # more than one pixel has (edges are smoothed on some terminals).
        solid = [p for p in far if counts[p] > 1] or far
        ink = max(solid, key=lambda p: distance(p, bg)) if solid else None
        mask = [[distance(p, bg) > 60 for p in line] for line in pixels]
        return bg, ink, mask


def same_glyph(a, b):
    """Whether two ink masks of a cell differ in a few pixels at most."""
    differ = sum(x != y for line_a, line_b in zip(a, b) for x, y in zip(line_a, line_b))
    ink = sum(map(sum, b))
    return ink > 0 and differ <= max(3, sum(map(len, b)) // 30)


def calibrate(env):
    """The grid, once two looks at the calibration pattern agree."""
    deadline = time.monotonic() + 15
    last = None
    while True:
        time.sleep(0.2)
        try:
            grid = Grid(Shot(env))
            seen = (grid.x0, grid.y0, grid.w, grid.h, grid.palette, grid.default_fg)
        except RuntimeError:
            if time.monotonic() > deadline:
                raise
            continue
        if seen == last or time.monotonic() > deadline:
            return grid
        last = seen


def toward(ink, bg, fg):
    """Whether `ink` is `fg` drawn over `bg`, perhaps smoothed at its edges:
    on the way from one to the other, nearer the text's end."""
    span = [f - b for f, b in zip(fg, bg)]
    length = sum(d * d for d in span)
    if length < 60 * 60:
        return False
    t = sum((i - b) * d for i, b, d in zip(ink, bg, span)) / length
    off = distance(ink, [b + t * d for b, d in zip(bg, span)])
    return t > 0.5 and off < 50


def _reddish(p):
    return p[0] > 120 and p[1] < 90 and p[2] < 90


# -- the cases -----------------------------------------------------------------

# What each cell of row 1 shows: (foreground, background) as palette
# indices, "fg"/"bg" for the terminal's default colours.
COLOURFUL = {"X": (15, 12), "Y": (11, 4), "bar": (0, 7)}
SHOWN = {
    "linux": {"X": (15, 4), "Y": (11, 4), "bar": (0, 7)},  # bright background as blink
    "vt100": {"X": ("fg", "bg"), "Y": ("fg", "bg"), "bar": ("bg", "fg")},  # reverse video
    "dumb": {"X": ("fg", "bg"), "Y": ("fg", "bg"), "bar": ("fg", "bg")},
}
CELLS = {"X": (0, 1), "Y": (0, 4), "bar": (0, 8)}

# (terminal, TERM or None for the terminal's own, locale, inside)
CASES = [
    ("xterm", None, "C.UTF-8", None),
    ("xterm", "xterm-256color", "C.UTF-8", None),
    ("xterm", "linux", "C.UTF-8", None),
    ("xterm", "vt100", "C.UTF-8", None),
    ("xterm", "dumb", "C.UTF-8", None),
    ("xterm", None, "C", None),
    ("xterm", "vt100", "C", None),
    ("xterm", None, "en_US.ISO-8859-1", None),
    ("urxvt", None, "C.UTF-8", None),
    ("urxvt", "xterm", "C.UTF-8", None),
    ("urxvt", None, "en_US.ISO-8859-1", None),
    ("st", None, "C.UTF-8", None),
    ("st", "xterm", "C.UTF-8", None),
    ("mlterm", None, "C.UTF-8", None),
    ("mlterm", "xterm", "C.UTF-8", None),
    ("mlterm", None, "en_US.ISO-8859-1", None),
    ("xterm", None, "C.UTF-8", "screen"),
    ("xterm", "screen", "C.UTF-8", "screen"),
    ("xterm", None, "C.UTF-8", "tmux"),
    ("xterm", "screen", "C.UTF-8", "tmux"),
    ("mlterm", None, "C.UTF-8", "resize"),
    ("mlterm", None, "C.UTF-8", "resize"),
    ("mlterm", None, "C.UTF-8", "resize"),
]


def terminal_of(case):
    """The terminal or multiplexer a case is about."""
    kind, _, _, inside = case
    return inside if inside in ("screen", "tmux") else kind


def programs_of(case):
    """The programs a case runs: its terminal, the multiplexer inside it,
    and the screenshot and window tools."""
    kind, _, _, inside = case
    return [kind, "xwd", "xdotool"] + ([inside] if inside in ("screen", "tmux") else [])


def run_case(desktop, work, number, kind, term, locale, inside):
    folder = os.path.join(work, "c%d" % number)
    os.makedirs(folder)
    title = "emulator-case-%d" % number
    resize = inside == "resize"
    session = "tl-%d-%d" % (os.getpid(), number)  # a multiplexer's own name
    with open(os.path.join(folder, "t.rex"), "w", encoding="latin-1") as f:
        f.write(RESIZE_PROGRAM if resize else PROGRAM)
    program = ("%sLC_ALL=%s LOCPATH=%s LD_LIBRARY_PATH=%s regina ./t.rex"
               % ("TERM=%s " % term if term else "", locale, LOCALES, LIBDIR))
    inner = os.path.join(folder, "inner.sh")
    with open(inner, "w") as f:
        f.write("cd %s\n%s\ntouch calibrated\nwhile [ ! -e go ]; do sleep 0.02; done\n"
                "printf '\\033[m\\033[H\\033[2J'\n%s\ntouch done\nsleep 600\n"
                % (folder, CALIBRATION % (REFERENCE_UTF8 if "UTF-8" in locale else REFERENCE_8BIT),
                   program))
    script = os.path.join(folder, "outer.sh")
    with open(script, "w") as f:
        if inside == "screen":
            # Debian's /etc/screenrc gives xterm a status line in its title,
            # which screen blanks at start; xterm 398 (Debian 13) then shows
            # its own name. Without it the title is only the program's doing.
            with open(os.path.join(folder, "screenrc"), "w") as rc:
                rc.write("startup_message off\nvbell off\nautodetach off\ntermcapinfo xterm* hs@\n")
            f.write("exec screen -S %s -c %s/screenrc sh %s\n" % (session, folder, inner))
        elif inside == "tmux":
            with open(os.path.join(folder, "tmux.conf"), "w") as rc:
                rc.write("set -g status off\nset -g default-terminal tmux-256color\n")
            f.write("exec tmux -L %s -f %s/tmux.conf new-session sh %s\n" % (session, folder, inner))
        else:
            f.write("exec sh %s\n" % inner)
    if resize:
        inside = None
    env = dict(desktop.env, LC_ALL=locale, LANG=locale, LOCPATH=LOCALES)
    env.pop("TERM", None)
    calibrated = os.path.join(folder, "calibrated")

    def start():
        with open(os.path.join(folder, "terminal.err"), "wb") as err:
            started = subprocess.Popen(terminal_command(kind, title, script, inside,
                                                        RESIZE_FROM if resize else (COLS, ROWS)), env=env,
                                       stdout=subprocess.DEVNULL, stderr=err)
        wait_until(lambda: os.path.exists(calibrated) or started.poll() is not None, timeout=60)
        return started

    # Nothing of the package's has run before the calibration: a terminal
    # that a loaded machine kept from starting is started once more.
    terminal = start()
    if not os.path.exists(calibrated):
        _stop(terminal)
        terminal = start()
    try:
        if not os.path.exists(calibrated):
            with open(os.path.join(folder, "terminal.err"), errors="replace") as f:
                said = f.read()[-300:].strip()
            state = "ended with status %s" % terminal.poll() if terminal.poll() is not None else "no shell after 60 s"
            return ["terminal did not start, twice (%s%s)" % (state, ": " + said if said else "")]
        grid = calibrate(desktop.env)
        open(os.path.join(folder, "go"), "w").close()
        if not wait_until(lambda: os.path.exists(os.path.join(folder, "done")), timeout=30):
            return ["program did not end"]
        # The terminal may still be drawing: look again, within a bound,
        # until the screen is right.
        deadline = time.monotonic() + 8
        while True:
            time.sleep(0.3)
            shot = Shot(desktop.env)
            if resize:
                problems = check_resize(grid, shot)
            else:
                problems = check(grid, shot, term or ("screen" if inside else kind), desktop,
                                 title)
            if not problems or time.monotonic() > deadline:
                return problems
    finally:
        stop(terminal)
        if inside == "tmux":
            subprocess.run(["tmux", "-L", session, "kill-server"], capture_output=True)
        if inside == "screen":
            subprocess.run(["screen", "-S", session, "-X", "quit"], capture_output=True)


def check(grid, shot, term, desktop, title):
    problems = []
    shown = SHOWN.get(term, COLOURFUL)
    for name, (row, col) in CELLS.items():
        bg, ink, _ = grid.cell(shot, row, col)
        want_fg, want_bg = shown[name]
        if distance(bg, grid.colour(want_bg)) > 40:
            problems.append("%s: background %s, want %s %s" % (name, bg, want_bg, grid.colour(want_bg)))
        if ink is None:
            problems.append("%s: no text" % name)
        elif not toward(ink, bg, grid.colour(want_fg)):
            problems.append("%s: text %s, want %s %s" % (name, ink, want_fg, grid.colour(want_fg)))
    # The box drawing and the letter look as the terminal draws them in
    # the locale (the calibration's row 3). A terminal without cursor
    # addressing cannot go back up: they come on the next line.
    row = 4 if term == "dumb" else 1
    for where, col, want in (("box drawing", 1, grid.box_glyph),
                             ("the letter", 4, grid.letter_glyph)):
        if not same_glyph(grid.cell(shot, row, col)[2], want):
            problems.append("%s is not drawn as the locale draws it" % where)
    if grid.cell(shot, 3, 8)[1] is None:
        problems.append("the text after the bell is missing")
    window_name = desktop.run("xdotool", "search", "--name", "TITLE").stdout.strip()
    if window_name:
        problems.append("the text set the window title")
    if not desktop.run("xdotool", "search", "--name", title).stdout.strip():
        problems.append("the window lost its title")
    return problems


def check_resize(grid, shot):
    problems = []
    for row in range(6):  # "row n": text in columns 1 to 5
        if not all(grid.cell(shot, row, col)[1] for col in (0, 4)):
            problems.append("row %d is missing" % (row + 1))
    if grid.cell(shot, 6, 0)[1] or grid.cell(shot, 9, 30)[1]:
        problems.append("text where none was written")
    return problems


def main():
    if not LIBDIR:
        print(__doc__)
        return 2
    cases = [(number, case) for number, case in enumerate(CASES)
             if not TERMINAL or terminal_of(case) == TERMINAL]
    if TERMINAL and shutil.which(TERMINAL) is None:
        print("skipped: %s is not installed (this Debian release may have no package of it)" % TERMINAL)
        return SKIPPED
    missing = sorted({t for _, case in cases for t in programs_of(case) if shutil.which(t) is None})
    if missing:
        print("FAIL missing programs:", " ".join(missing))
        return 1
    work = tempfile.mkdtemp(prefix="tlfunc-emulators-")
    failures = []
    # An 8-bit locale of the test's own: nothing installed system-wide.
    global LOCALES
    LOCALES = os.path.join(work, "locales")
    os.makedirs(LOCALES)
    made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                           os.path.join(LOCALES, "en_US.ISO-8859-1")], capture_output=True)
    if made.returncode not in (0, 1):  # 1: made, with warnings
        print("FAIL localedef:", made.stderr.decode(errors="replace"))
        return 1
    only = os.environ.get("EMULATOR_CASES")
    try:
        # The resize request is carried out through the window manager, as
        # on a user's desktop; the rest needs none.
        for window_manager in (False, True):
            if not any((case[3] == "resize") == window_manager for _, case in cases):
                continue
            with Desktop(window_manager=window_manager) as desktop:
                for number, (kind, term, locale, inside) in cases:
                    if (inside == "resize") != window_manager:
                        continue
                    if only and str(number) not in only.split(","):
                        continue
                    label = "%s%s TERM=%s LC_ALL=%s" % (kind, " " + inside if inside else "",
                                                         term or "(own)", locale)
                    try:
                        problems = run_case(desktop, work, number, kind, term, locale, inside)
                    except Exception as e:  # a broken case must not hide the others
                        problems = [repr(e)]
                    for p in problems:
                        failures.append("%s: %s" % (label, p))
                    print("%-50s %s" % (label, "ok" if not problems else "; ".join(problems)),
                          flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
