"""REXX programs run by Regina with the built library on a headless Wayland
compositor, with real clients (foot, and a client of our own), checked
against the compositor's own view: sway's tree, and what the compositor
tells the clients it activates.

    rexx_wayland_test.py LIBRARY_DIR COMPOSITOR     (sway, kwin or weston)

Skipped (exit 77, with a line saying why) where the compositor is not
installed.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from compositor import Compositor, shared_copy  # noqa: E402
from fork_host import run_fork_host  # noqa: E402
from processes import as_user, wait_until  # noqa: E402
from rig import REXX, REXX_SHELL, Stopped  # noqa: E402
from skip import SKIPPED  # noqa: E402
from x_desktop import Desktop  # noqa: E402
from switch_checks import BOUNDED_CALLS, BRIEF_WINDOW, check_bounded_calls, check_brief_window  # noqa: E402

LIBRARY_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
COMPOSITOR = sys.argv.pop(1) if len(sys.argv) > 1 else "sway"
LISTS = COMPOSITOR in ("sway", "kwin", "labwc")  # those that offer clients a window list
PIDS = COMPOSITOR in ("sway", "kwin")  # those that name each window's process (KWin's list, sway's IPC)
REPORT = rb"^Runtime error 203 at [0-9A-F]{8} TID=\d+\.\r\n\Z"


def cp866(text):
    return text.encode("cp866")


class Windows:
    """Our test client's windows and what it says of their activation."""

    def __init__(self, wayland, *titles, count=1):
        self.process = wayland.client(*titles, count=count)
        self.active = set()

    def read(self):
        while select.select([self.process.stdout], [], [], 0)[0]:
            line = self.process.stdout.readline().decode().rstrip("\n")
            if not line:
                return
            state, _, title = line.partition(" ")
            (self.active.add if state == "active" else self.active.discard)(title)

    def is_active(self, title):
        self.read()
        return title in self.active


class Base(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wayland = Compositor(COMPOSITOR).__enter__()
        cls.rexx = cls.wayland.rexx(LIBRARY_DIR)

    @classmethod
    def tearDownClass(cls):
        cls.wayland.__exit__(None, None, None)

    def rexx_env(self):
        """The compositor's environment for an interpreter, which may run in
        a runtime folder of its own (ooRexx's daemon): the socket by path."""
        return dict(self.wayland.env, WAYLAND_DISPLAY=self.wayland.socket_path())

    def run_rexx(self, body, extra_env=None, unset=()):
        env = self.rexx_env()
        for name in unset:
            env.pop(name, None)
        env.pop("DISPLAY", None)
        return self.rexx.run(body, env, extra_env=extra_env)

    def say(self, body, **kwargs):
        status, out, err = self.run_rexx(body, **kwargs)
        self.assertEqual(status, 0, err)
        return out.decode("cp866").splitlines()

    def listing(self):
        return self.say("n = tlGetListSize(); say n\n"
                        "do k = 1 to n; h = tlGetListItem(k); say h tlGetItemidProcess(h) tlGetItemTitle(h); end")

    def entries(self):
        lines = self.listing()
        rows = [line.split(" ", 2) for line in lines[1:]]
        self.assertEqual(int(lines[0]), len(rows))
        return [(int(h), int(pid), title) for h, pid, title in rows]

    def handle_of(self, title):
        return next(h for h, _, t in self.entries() if t == title)

    @staticmethod
    def listed_pid(process):
        """The pid the list gives a window of `process`: 0 where the
        compositor names no process."""
        return process.pid if PIDS else 0

    def start_rexx(self, body):
        """Starts a program that runs beside the test; its output is read
        with finish()."""
        env = self.rexx.env(self.rexx_env())
        env.pop("DISPLAY", None)
        return subprocess.Popen(REXX + [self.rexx.write(body)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, **as_user(self.wayland.user))

    def finish(self, process, timeout=60):
        out, err = process.communicate(timeout=timeout)
        self.assertEqual(process.returncode, 0, err)
        return out.decode("cp866").splitlines()

    def flag(self, name):
        """A file that a program and the test tell each other things by."""
        return os.path.join(self.wayland.run_dir, name)

    def run_failing(self, env):
        """Starts a program whose copy of the window list cannot be had."""
        env = self.rexx.env(env)
        env.pop("DISPLAY", None)
        if env.get("WAYLAND_DISPLAY") == self.wayland.env["WAYLAND_DISPLAY"]:
            env["WAYLAND_DISPLAY"] = self.wayland.socket_path()
        env["LD_PRELOAD"] = os.path.join(shared_copy([os.environ["FAIL_ALLOC_SHIM"]]),
                                         os.path.basename(os.environ["FAIL_ALLOC_SHIM"]))
        env["FAIL_ALLOC_SIZE"] = str(len(self.entries_seen()) * 100 + 4)  # the snapshot of that many entries
        program = self.rexx.write(b"say 'before'; say tlGetListItem(1); say 'after'")
        return subprocess.Popen(REXX + [program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, **as_user(self.wayland.user))

    def entries_seen(self):
        return self.say("do k = 1 to tlGetListSize(); say k; end")

    def in_terminal(self, body, title, command=("foot",), extra=()):
        """Runs the program in a new terminal window titled `title`; answers
        its output lines once it has ended."""
        out = tempfile.mktemp(prefix="tl-wl-out-", dir=self.wayland.run_dir)
        path = self.rexx.write(body)
        env = self.rexx.env(self.wayland.env)
        program = "WAYLAND_DISPLAY=%s %s %s > %s 2>&1; echo $? > %s.done; sleep 30" % (
            self.wayland.socket_path(), REXX_SHELL, path, out, out)
        terminal = self.wayland.start(*command, *extra, "-T", title, "sh", "-c", program, env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        done = wait_until(lambda: os.path.exists(out + ".done"), timeout=60)
        self.assertTrue(done, "the terminal ran nothing")
        with open(out, "rb") as f:
            lines = f.read().decode("cp866").splitlines()
        return terminal, lines


@unittest.skipUnless(LISTS, COMPOSITOR + " offers clients no window list")
class SwitchListOnTheCompositor(Base):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.alpha = Windows(cls.wayland, "Alpha Привет мир")
        cls.pair = Windows(cls.wayland, "Beta shared", "Gamma shared")

    def test_lists_every_window_with_its_title_and_pid(self):
        rows = self.entries()
        titles = [title for _, _, title in rows]
        for title in ("Alpha Привет мир", "Beta shared", "Gamma shared"):
            self.assertEqual(titles.count(title), 1, titles)
        pids = {title: pid for _, pid, title in rows}
        self.assertEqual(pids["Alpha Привет мир"], self.listed_pid(self.alpha.process))
        self.assertEqual(pids["Beta shared"], self.listed_pid(self.pair.process))
        self.assertEqual(pids["Gamma shared"], self.listed_pid(self.pair.process))
        handles = [h for h, _, _ in rows]
        self.assertEqual(len(set(handles)), len(handles))

    def test_entry_fields(self):
        h = self.handle_of("Alpha Привет мир")
        lines = self.say("h = %d; say tlGetItemhwnd(h); say tlGetItemidSession(h); say tlGetItemuchVisibility(h);"
                         " say tlGetItemfbJump(h)" % h)
        session = os.getsid(self.alpha.process.pid) if PIDS else 0
        self.assertEqual(lines, [str(h), str(session), "4", "2"])

    def test_search_by_title_ignores_case_and_reads_cyrillic(self):
        h = self.handle_of("Alpha Привет мир")
        self.assertEqual(self.say("say tlSearchListByTitle('ПРИВЕТ')"), [str(h)])
        self.assertEqual(self.say("say tlSearchListByTitle('no such window')"), ["-1"])

    def test_switching_activates_the_window(self):
        for title, windows in (("Gamma shared", self.pair), ("Alpha Привет мир", self.alpha),
                               ("Beta shared", self.pair)):
            h = self.handle_of(title)
            self.say("call tlSwitchToProgram %d" % h)
            self.assertTrue(wait_until(lambda: windows.is_active(title), timeout=5), title)
            if COMPOSITOR == "sway":
                self.assertEqual(self.wayland.sway_focused(), title)
            elif COMPOSITOR == "kwin":
                # KWin raises the window it activates: last in its stacking order.
                self.assertTrue(wait_until(lambda: self.entries()[-1][2] == title, timeout=5), self.entries())

    def test_a_handle_lives_as_long_as_its_window_and_is_never_reused(self):
        # Within one program: its window closes, another with the same
        # title opens, and the old handle names nothing.
        if not PIDS:
            self.skipTest("the program closes the window by its pid, which %s does not name" % COMPOSITOR)
        brief = Windows(self.wayland, "Brief window")
        lines = self.say(BRIEF_WINDOW, extra_env={"WAYLAND_CLIENT": self.wayland.client_program})
        brief.process.wait()
        self.wayland.clients.remove(brief.process)
        check_brief_window(self, lines)

    def test_many_windows_with_cyrillic_titles(self):
        many = Windows(self.wayland, "Окно номер", count=150)
        titles = [t for _, _, t in self.entries()]
        self.assertEqual(titles.count("Окно номер"), 150)
        self.wayland.close(many.process)

    def test_visibility_reads_back_at_once(self):
        # wlroots' protocol has no such state; KDE's has, but KWin 5.27
        # leaves the request undone. Either way the entry reads as the
        # compositor has it.
        h = self.handle_of("Beta shared")
        lines = self.say("h = %d; call tlSetItemuchVisibility h, 1; say tlGetItemuchVisibility(h)\n"
                         "call tlSetItemuchVisibility h, 4; say tlGetItemuchVisibility(h)" % h)
        self.assertEqual(lines, ["4", "4"])

    def test_switching_restores_a_minimised_window(self):
        if COMPOSITOR == "sway":
            self.skipTest("sway does not minimise")
        lone = Windows(self.wayland, "Minimised window")
        other = self.handle_of("Alpha Привет мир")
        self.say("call tlSwitchToProgram %d" % other)
        self.assertTrue(wait_until(lambda: self.alpha.is_active("Alpha Привет мир"), timeout=5))
        lone.process.stdin.write(b"minimize\n")
        lone.process.stdin.flush()
        time.sleep(0.5)
        self.say("call tlSwitchToProgram %d" % self.handle_of("Minimised window"))
        self.assertTrue(wait_until(lambda: lone.is_active("Minimised window"), timeout=5))
        self.wayland.close(lone.process)

    def test_another_windows_title_stays(self):
        h = self.handle_of("Gamma shared")
        self.assertEqual(self.say("call tlSetItemTitle %d, 'Renamed'; say tlGetItemTitle(%d)" % (h, h)),
                         ["Gamma shared"])

    def test_a_child_forked_mid_call_answers_as_the_parent_does(self):
        host = os.path.join(shared_copy([os.environ["FORK_HOST"]]), "fork_host")
        env = self.rexx_env()
        env.pop("DISPLAY", None)
        run_fork_host(self, host, self.rexx.library_dir, env, len(self.entries()), user=self.wayland.user)

    def test_current_is_the_window_of_the_nearest_ancestor(self):
        if not PIDS:
            self.skipTest("%s names no window's process" % COMPOSITOR)
        out = os.path.join(self.wayland.run_dir, "current.out")
        path = self.rexx.write("h = tlGetCurrent(); say tlGetItemTitle(h)")
        program = "WAYLAND_DISPLAY=%s %s %s > %s 2>&1; touch %s.done" % (
            self.wayland.socket_path(), REXX_SHELL, path, out, out)
        parent = self.wayland.client("The parent window", run=program, env=self.rexx.env(self.wayland.env))
        self.assertTrue(wait_until(lambda: os.path.exists(out + ".done"), timeout=60))
        with open(out, "rb") as f:
            self.assertEqual(f.read().decode("cp866").splitlines(), ["The parent window"])
        self.wayland.close(parent)

    def foot(self):
        if not shutil.which("foot"):
            self.skipTest("foot is not installed")
        if COMPOSITOR == "kwin":
            # KWin's virtual output has no physical size (-1 mm), and foot
            # 1.13 dies of it (SIGFPE).
            self.skipTest("foot cannot run on KWin's virtual output")

    def test_current_is_the_terminal_window(self):
        self.foot()
        body = "h = tlGetCurrent(); say h; say tlGetItemTitle(h)"
        terminal, lines = self.in_terminal(body, "The foot terminal")
        self.assertEqual(lines[1:], ["The foot terminal"], lines)
        self.wayland.close(terminal)

    def test_renames_its_own_terminal_found_by_search(self):
        self.foot()
        # The program may start before its terminal's window is shown.
        body = ("do 200 while tlSearchListByTitle('Terminal to rename') = -1; call DosSleep 20; end\n"
                "h = tlSearchListByTitle('Terminal to rename'); call tlSetItemTitle h, 'Переименовано'\n"
                "say tlGetItemTitle(h)")
        terminal, lines = self.in_terminal(body, "Terminal to rename")
        self.assertEqual(lines, ["Переименовано"], lines)
        self.assertIn("Переименовано", [t for _, _, t in self.entries()])
        self.wayland.close(terminal)

    def test_current_among_windows_of_one_terminal_server(self):
        self.foot()
        server = self.wayland.start("foot", "--server", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(self.wayland.run_dir, "foot-%s.sock" % self.wayland.env["WAYLAND_DISPLAY"])
        self.assertTrue(wait_until(lambda: os.path.exists(socket)))
        other = self.wayland.start("footclient", "-T", "Server window one", "sleep", "60",
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(wait_until(lambda: "Server window one" in [t for _, _, t in self.entries()]))
        body = ("h = tlGetCurrent(); say h; say tlGetItemTitle(h)\n"
                "call tlSetItemTitle h, 'Новое имя'; say tlGetItemTitle(h)")
        terminal, lines = self.in_terminal(body, "Server window two", command=("footclient", "-E"))
        self.assertEqual(lines[1:], ["Server window two", "Новое имя"], lines)
        titles = [t for _, _, t in self.entries()]
        self.assertIn("Новое имя", titles)
        self.assertIn("Server window one", titles)
        self.assertFalse([t for t in titles if t.startswith("TLFUNC-")])
        for process in (terminal, other, server):
            self.wayland.close(process)


# REXX: waits until the file named by the variable `flag` exists.
AWAIT = "do while stream({0}, 'c', 'query exists') = ''; call DosSleep 20; end\n"


@unittest.skipUnless(LISTS, COMPOSITOR + " offers clients no window list")
class WhatEveryProcessAgreesOn(Base):
    def test_a_title_that_is_not_utf8_costs_at_most_that_title(self):
        # A program may title its window with any bytes (a Latin-1 "é"
        # here); sway's tree holds them as they are.
        plain = Windows(self.wayland, "Plain window")
        try:
            latin1 = Windows(self.wayland, b"caf\xe9")
        except RuntimeError:
            # wlroots 0.18 (labwc, and sway on Debian 13) checks titles:
            # "xdg_toplevel title is not valid UTF-8", and the client is cut
            # off, so no program there can show such a title.
            self.wayland.close(plain.process)
            self.skipTest(COMPOSITOR + " refuses a title that is not UTF-8")
        rows = {title: pid for _, pid, title in self.entries()}
        self.assertEqual(rows.get("Plain window"), self.listed_pid(plain.process), rows)
        self.assertEqual(rows.get("caf?"), self.listed_pid(latin1.process), rows)
        self.wayland.close(latin1.process)
        self.assertTrue(wait_until(lambda: "caf?" not in [t for _, _, t in self.entries()], timeout=5))
        later = Windows(self.wayland, "Later window")
        rows = {title: pid for _, pid, title in self.entries()}
        self.assertEqual((rows.get("Plain window"), rows.get("Later window")),
                         (self.listed_pid(plain.process), self.listed_pid(later.process)), rows)
        for windows in (plain, later):
            self.wayland.close(windows.process)

    def test_windows_open_at_connect_come_in_the_compositors_order(self):
        # One client each, one after the other: the compositor names them in
        # that order to a program that was there, and so must the list of a
        # program that came later.
        opened = []
        for title in ("Order1", "Order2", "Order3"):
            opened.append(Windows(self.wayland, title))
        ready = self.flag("order.ready")
        late = self.flag("order.late")
        before = self.start_rexx(
            "ready = '%s'; late = '%s'\n"
            "call tlGetListSize; 'touch' ready\n" % (ready, late) + AWAIT.format("late") +
            "do 250 while tlSearchListByTitle('OrderLate') = -1; call DosSleep 20; end\n"
            "do k = 1 to tlGetListSize(); say tlGetItemTitle(tlGetListItem(k)); end")
        self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
        opened.append(Windows(self.wayland, "OrderLate"))
        open(late, "w").close()
        seen_before = [t for t in self.finish(before) if t.startswith("Order")]
        rows = [(h, t) for h, _, t in self.entries() if t.startswith("Order")]
        seen_after = [t for _, t in rows]
        handles = [h for h, _ in rows]
        self.assertEqual(handles, sorted(handles))  # counted up in list order
        expected = ["Order1", "Order2", "Order3", "OrderLate"]
        if COMPOSITOR == "sway":
            self.assertEqual([t for t, _, _ in self.wayland.sway_windows() if t.startswith("Order")], expected)
        self.assertEqual(seen_before, expected)
        self.assertEqual(seen_after, expected)
        for windows in opened:
            self.wayland.close(windows.process)


@unittest.skipUnless(LISTS, COMPOSITOR + " offers clients no window list")
class ACompositorThatStalls(Base):
    def test_a_stall_keeps_the_connection_and_the_handles(self):
        # The compositor stops for 7 seconds while a program keeps calling,
        # then goes on: the same compositor, the same handles.
        window = Windows(self.wayland, "Stall window")
        ready, cont = self.flag("stall.ready"), self.flag("stall.continued")
        program = self.start_rexx(
            "ready = '%s'; cont = '%s'\n"
            "h = tlSearchListByTitle('Stall window'); 'touch' ready\n"
            "do while stream(cont, 'c', 'query exists') = ''; n = tlGetListSize(); call DosSleep 20; end\n"
            "do 250 while tlSearchListByTitle('Stall window') = -1; call DosSleep 20; end\n"
            "say h; say tlSearchListByTitle('Stall window'); say tlGetItemTitle(h)" % (ready, cont))
        self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
        os.killpg(self.wayland.process.pid, signal.SIGSTOP)
        try:
            time.sleep(7)
        finally:
            os.killpg(self.wayland.process.pid, signal.SIGCONT)
        open(cont, "w").close()
        h, again, title = self.finish(program)
        self.assertEqual((again, title), (h, "Stall window"))
        self.assertGreater(int(h), 0)
        self.wayland.close(window.process)


@unittest.skipUnless(LISTS, COMPOSITOR + " offers clients no window list")
class ACompositorThatRestarts(Base):
    def test_the_restarted_compositor_is_found_with_new_handles_and_pids(self):
        # A program that outlives its compositor: its SWAYSOCK names the old
        # sway's socket, and the old handles name nothing.
        Windows(self.wayland, "Before restart")
        ready, restarted = self.flag("restart.ready"), self.flag("restart.done")
        program = self.start_rexx(
            "ready = '%s'; restarted = '%s'\n"
            "h = tlSearchListByTitle('Before restart'); say h tlGetItemidProcess(h); 'touch' ready\n" % (
                ready, restarted) + AWAIT.format("restarted") +
            "do 500 while tlSearchListByTitle('After restart') = -1; call DosSleep 20; end\n"
            "g = tlSearchListByTitle('After restart'); say g tlGetItemidProcess(g)\n"
            "say '[' || tlGetItemTitle(h) || ']'")
        self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
        self.wayland.restart()
        after = Windows(self.wayland, "After restart")
        open(restarted, "w").close()
        lines = self.finish(program)
        h, pid = (int(x) for x in lines[0].split())
        g, pid_after = (int(x) for x in lines[1].split())
        self.assertEqual(pid > 0, PIDS)
        self.assertEqual(pid_after, self.listed_pid(after.process))
        self.assertGreater(g, h)
        self.assertEqual(lines[2], "[]")


@unittest.skipUnless(COMPOSITOR == "kwin", "KWin's permission checks are KWin's")
class KwinWithItsPermissionChecksOn(Base):
    """A stock Plasma session: KWin offers its window list only to programs
    whose desktop file asks for it, here those the package installs."""

    @classmethod
    def setUpClass(cls):
        if kwin_major() >= 6 and not os.path.exists(PLASMA_MENU):
            # KDE's libraries from 6 on know the desktop files only through
            # the applications menu of the session, which a Plasma session has.
            raise unittest.SkipTest("KWin 6 finds desktop files only through a Plasma session's applications menu, "
                                    "%s (from plasma-workspace), which is not installed here" % PLASMA_MENU)
        cls.wayland = another_compositor(data_dir=os.environ["KDE_DESKTOP_FILES"])
        cls.rexx = cls.wayland.rexx(LIBRARY_DIR)
        cls.window = Windows(cls.wayland, "Checked window")

    LISTING = "do k = 1 to tlGetListSize(); h = tlGetListItem(k); say tlGetItemidProcess(h) tlGetItemTitle(h); end"

    def listed(self):
        status, out, err = self.run_rexx(self.LISTING)
        self.assertEqual(status, 0, err)
        return out.decode("cp866").splitlines(), err.decode()

    def interpreter(self):
        status, out, err = self.run_rexx("'readlink /proc/$PPID/exe'")
        return out.decode().strip()

    def test_the_packages_desktop_files_let_regina_and_rexx_in_usr_bin_list(self):
        if self.interpreter() not in ("/usr/bin/regina", "/usr/bin/rexx"):
            self.skipTest("the interpreter is %s, which no desktop file of the package names" % self.interpreter())
        lines, err = self.listed()
        self.assertEqual(err, "")
        self.assertIn("%d Checked window" % self.window.process.pid, lines)

    def test_elsewhere_the_line_says_the_one_step_that_lets_it_list(self):
        executable = self.interpreter()
        if executable in ("/usr/bin/regina", "/usr/bin/rexx"):
            self.skipTest("the package's desktop files name %s" % executable)
        lines, err = self.listed()
        self.assertEqual(lines, [])
        step = re.fullmatch(r"TLFUNC: KWin lists its windows only to programs whose desktop file asks for it; "
                            r"for (\S+), put a file (\S+) in (\S+) with the lines (.*?)"
                            r" and (X-KDE-Wayland-Interfaces=org_kde_plasma_window_management); the list is empty\n",
                            err)
        self.assertTrue(step, err)
        self.assertEqual(step.group(1), executable)
        # The step as a user takes it: the folder is KWin's too, its
        # XDG_DATA_HOME being the program's.
        folder = step.group(3)
        self.assertEqual(folder, os.path.join(self.wayland.env["XDG_DATA_HOME"], "applications"))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, step.group(2)), "w") as f:
            f.write("\n".join(step.group(4).split(", ") + [step.group(5)]) + "\n")
        self.assertTrue(wait_until(lambda: self.listed() == (["%d Checked window" % self.window.process.pid], ""),
                                   timeout=10), self.listed())


PLASMA_MENU = "/etc/xdg/menus/plasma-applications.menu"


def kwin_major():
    """The major version of the installed KWin, 0 where unknown. Debian's
    version (epoch:upstream-revision) is read: kwin_wayland itself cannot be
    run here to ask, for its file capabilities."""
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"], capture_output=True,
                             text=True).stdout.split(":")[-1].split(".")[0]
    return int(version) if version.isdigit() else 0


def another_compositor(**kwargs):
    """A compositor of its own for one class of cases: one that cannot come up
    here skips those cases alone, not the whole test with them."""
    try:
        return Compositor(COMPOSITOR, **kwargs).__enter__()
    except SystemExit as stop:
        if stop.code != SKIPPED:
            raise
        raise unittest.SkipTest("%s cannot run so here (said above)" % COMPOSITOR)


@unittest.skipUnless(COMPOSITOR == "kwin", "KWin's list of Xwayland windows is KWin's")
class XwaylandWindowsUnderKwin(Base):
    """Where DISPLAY reaches KWin's Xwayland, its X windows read as the X11
    plugin reads them, where KWin's list falls short."""

    @classmethod
    def setUpClass(cls):
        for program in ("xeyes", "xterm"):
            if not shutil.which(program):
                raise unittest.SkipTest(program + " is not installed")
        cls.wayland = another_compositor(xwayland=True)
        cls.rexx = cls.wayland.rexx(LIBRARY_DIR)
        env = dict(cls.wayland.env, DISPLAY=cls.wayland.x_display)
        # xeyes sets no _NET_WM_PID; xterm names its window in
        # COMPOUND_TEXT once the name leaves Latin-1.
        cls.xeyes = cls.wayland.start("xeyes", env=env, stderr=subprocess.DEVNULL)
        cls.xterm = cls.wayland.start("xterm", "-T", "Привет xterm", env=dict(env, LC_ALL="C.UTF-8"),
                                      stderr=subprocess.DEVNULL)

    LISTING = ("do k = 1 to tlGetListSize(); h = tlGetListItem(k)\n"
               "  say tlGetItemidProcess(h) '[' || tlGetItemTitle(h) || ']'\nend")

    def listed(self, desktop):
        status, out, err = self.run_rexx(self.LISTING, extra_env={"DISPLAY": self.wayland.x_display,
                                                                   "TLFUNC_DESKTOP": desktop})
        self.assertEqual((status, err), (0, b""))
        return sorted(out.decode("cp866").splitlines())

    def test_pids_and_titles_as_the_x11_plugin_reads_them(self):
        expected = sorted(["%d [xeyes]" % self.xeyes.pid, "%d [Привет xterm]" % self.xterm.pid])
        self.assertTrue(wait_until(lambda: self.listed("x11") == expected, timeout=20), self.listed("x11"))
        self.assertEqual(self.listed("wayland"), expected)
        # A search reads the title from X too.
        self.assertNotEqual(self.say("say tlSearchListByTitle('привет')",
                                     extra_env={"DISPLAY": self.wayland.x_display}), ["-1"])


@unittest.skipUnless(COMPOSITOR == "sway", "only sway's tree shows the box and can close it here")
class TheFatalErrorBox(Base):
    def test_the_box_shows_the_report_until_the_compositor_closes_it(self):
        Windows(self.wayland, "Some window")
        process = self.run_failing(self.wayland.env)
        self.assertTrue(wait_until(lambda: "TLFUNC" in [t for t, _, _ in self.wayland.sway_windows()], timeout=20),
                        "no box")
        self.assertIsNone(process.poll(), "the process waits for the box")
        if shutil.which("grim"):
            shot = os.path.join(os.environ.get("SCREENSHOT_DIR", "."), "fatal_error_box_wayland.ppm")

            def painted():
                picture = subprocess.run(["grim", "-t", "ppm", "-"], env=self.wayland.env, capture_output=True,
                                         timeout=20, **as_user(self.wayland.user)).stdout
                with open(shot, "wb") as f:
                    f.write(picture)
                # The box's grey, and its black text on it.
                return b"\xe0\xe0\xe0" * 8 in picture and b"\x00\x00\x00\xe0\xe0\xe0" in picture
            self.assertTrue(wait_until(painted, timeout=10), "the box is not on the screen: " + shot)
        self.wayland.swaymsg('[title="^TLFUNC$"]', "kill")
        self.assert_ended_with_the_report(process)

    def test_enter_closes_the_box(self):
        if not shutil.which("wtype"):
            self.skipTest("wtype is not installed")
        process = self.run_failing(self.wayland.env)
        self.assertTrue(wait_until(lambda: self.wayland.sway_focused() == "TLFUNC", timeout=20), "no box")
        # A virtual keyboard of wtype's own keymap: Enter is whatever key
        # that keymap says.
        subprocess.run(["wtype", "-s", "300", "-k", "Return"], env=self.wayland.env, check=True, timeout=20,
                       **as_user(self.wayland.user))
        self.assert_ended_with_the_report(process)

    def test_the_report_is_out_before_the_box_and_a_stop_ends_the_box(self):
        """Whatever becomes of the box, the report is already on standard
        error; Ctrl-C, a stop or a hang-up ends the box with 203."""
        def boxes():
            return [t for t, _, _ in self.wayland.sway_windows() if t == "TLFUNC"]
        for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=stop.name):
                process = self.run_failing(self.wayland.env)
                if not wait_until(boxes, timeout=20):
                    process.kill()
                    self.fail("no box: %r" % (process.communicate(),))
                run = Stopped(process, re.compile(REPORT), stop)
                self.assertRegex(run.early, REPORT, "the report waits for the box")
                self.assertTrue(run.was_running, "the process waits for the box")
                self.assertEqual((run.status, run.out, run.rest), (203, b"before\n", b""))
                self.assertTrue(wait_until(lambda: not boxes(), timeout=10), "the box stays")

    def assert_ended_with_the_report(self, process):
        out, err = process.communicate(timeout=20)
        self.assertEqual(process.returncode, 203)
        self.assertRegex(err, REPORT)
        self.assertEqual(out, b"before\n")


class CurrentWhereTheTerminalIsNotShown(Base):
    """A program in a tmux pane whose session no client shows: its terminal
    is no window of the compositor's (on weston, which lists none, nothing
    is). tlGetCurrent answers 0 at once, and keeps that answer while no
    window came."""

    def test_current_answers_at_once_and_keeps_the_answer(self):
        folder = tempfile.mkdtemp(prefix="tl-wl-tmux-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        os.chmod(folder, 0o777)  # the compositor's user writes the answers here
        out, socket = os.path.join(folder, "current"), os.path.join(folder, "tmux.sock")
        # Past the grace that a process just started is given to show its window.
        program = self.rexx.write("call DosSleep 2500\n"
                                  "do 4; call time 'R'; c = tlGetCurrent(); call lineout '%s', c time('E'); end\n"
                                  "call stream '%s', 'c', 'close'" % (out, out))
        env = self.rexx.env(self.rexx_env())
        env.pop("DISPLAY", None)
        env.pop("TMUX", None)
        tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "24", REXX_SHELL + " " + program],
                       env=env, check=True, **as_user(self.wayland.user))
        try:
            self.assertTrue(wait_until(lambda: os.path.exists(out) and len(open(out).read().split()) == 8,
                                       timeout=60))
        finally:
            subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL, **as_user(self.wayland.user))
        rows = [line.split() for line in open(out).read().splitlines()]
        self.assertEqual([answer for answer, _ in rows], ["0"] * 4, rows)
        # Before, each of the four calls waited 2 s; the times themselves are
        # printed for the record, and the check leaves a busy machine room.
        print("tlGetCurrent where no window shows the terminal, seconds:", [seconds for _, seconds in rows])
        self.assertLess(sum(float(seconds) for _, seconds in rows), 4.0, rows)


class TheChoiceOfPlugin(Base):
    def test_no_box_and_no_notice_where_no_compositor_answers(self):
        env = dict(self.wayland.env, WAYLAND_DISPLAY="no-such-compositor")
        process = self.run_failing(env)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 203)
        self.assertRegex(err, REPORT)
        self.assertEqual(out, b"before\n")

    def test_says_why_the_list_is_empty(self):
        status, out, err = self.run_rexx("say tlGetListSize()")
        self.assertEqual(status, 0, err)
        if LISTS:
            self.assertEqual(err, b"")
        else:
            self.assertEqual(out.split(), [b"0"])
            self.assertEqual(err.decode(), "TLFUNC: the Wayland compositor offers no window list to clients;"
                             " the list is empty\n")

    def test_x11_when_chosen(self):
        # No X display here: the X11 plugin lists nothing and says nothing.
        status, out, err = self.run_rexx("say tlGetListSize()", extra_env={"TLFUNC_DESKTOP": "x11"})
        self.assertEqual((status, out.split(), err), (0, [b"0"], b""))

    def test_the_wayland_list_also_where_x_is_set_else_x11_windows_and_why(self):
        os.environ["TEST_CLIENT"] = os.path.join(shared_copy([os.environ["TEST_CLIENT"]]), "test_client")
        with Desktop() as x:
            x.client("An X window")
            status, out, err = self.run_rexx(
                "n = tlGetListSize(); do k = 1 to n; say tlGetItemTitle(tlGetListItem(k)); end",
                extra_env={"DISPLAY": x.display})
        self.assertEqual(status, 0, err)
        titles = out.decode("cp866").splitlines()
        if LISTS:
            self.assertEqual(err, b"")
            self.assertNotIn("An X window", titles)
        else:
            self.assertEqual(titles, ["An X window"])
            self.assertEqual(err.decode(), "TLFUNC: the Wayland compositor offers no window list to clients;"
                             " only X11 windows are listed\n")

    def test_every_call_is_bounded_while_the_compositor_is_stopped(self):
        os.killpg(self.wayland.process.pid, signal.SIGSTOP)
        try:
            status, out, err = self.run_rexx(BOUNDED_CALLS)
        finally:
            os.killpg(self.wayland.process.pid, signal.SIGCONT)
        check_bounded_calls(self, status, out, err)

    def test_no_wayland_library_without_wayland_display(self):
        body = "say tlGetListSize(); 'grep -c libwayland /proc/$PPID/maps || true'"
        status, out, err = self.run_rexx(body, unset=("WAYLAND_DISPLAY",))
        self.assertEqual(status, 0, err)
        self.assertEqual(out.split(), [b"0", b"0"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
