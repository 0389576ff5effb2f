"""REXX programs run with the built library on GNOME Shell, headless, with
the package's extension and real clients (foot, a GTK 3 program, xterm on
Xwayland, and a Wayland client of our own), checked against the shell's
own view (asked through Eval, which the tests' rig extension allows).

    rexx_gnome_test.py LIBRARY_DIR EXTENSIONS_DIR RIG_EXTENSIONS_DIR

The extension folders hold both forms (modules/, imports/); the form that
the installed shell loads is used. Skipped (exit 77, with a line saying
why) where GNOME Shell is not installed or cannot start.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnome_shell  # noqa: E402
from gnome_shell import UUID, GnomeShell, shared_copy, wait_until  # noqa: E402
from x_desktop import Desktop  # noqa: E402
from rig import REXX_SHELL  # noqa: E402
from fork_host import run_fork_host  # noqa: E402
from switch_checks import BOUNDED_CALLS, BRIEF_WINDOW, check_bounded_calls, check_brief_window  # noqa: E402

gnome_shell.own_namespace()
LIBRARY_DIR, EXTENSIONS, RIG_EXTENSIONS = (sys.argv.pop(1) for _ in range(3))
FOCUS_WAIT = 5.0  # the shell shows a focus change some 20 ms after it is asked
ENABLE_LINE = ("TLFUNC: GNOME Shell lends its windows only through the package's extension, which is off: "
               "`gnome-extensions enable switch-list@tlfunc` turns it on (the shell reads a newly installed "
               "extension at the next login); ")


class Windows:
    """Our Wayland client's windows and what it says of their activation."""

    def __init__(self, shell, *titles, count=1):
        self.process = shell.client(*titles, count=count)
        self.active = set()

    def is_active(self, title):
        while select.select([self.process.stdout], [], [], 0)[0]:
            line = self.process.stdout.readline().decode().rstrip("\n")
            if not line:
                break
            state, _, name = line.partition(" ")
            (self.active.add if state == "active" else self.active.discard)(name)
        return title in self.active


class Base(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        form = gnome_shell.extension_form()
        cls.shell = GnomeShell([os.path.join(EXTENSIONS, form), os.path.join(RIG_EXTENSIONS, form)]).__enter__()
        cls.rexx = cls.shell.rexx(LIBRARY_DIR)

    @classmethod
    def tearDownClass(cls):
        cls.shell.__exit__(None, None, None)

    def run_rexx(self, body, extra_env=None, unset=("DISPLAY",)):
        env = dict(self.shell.env)
        for name in unset:
            env.pop(name, None)
        return self.rexx.run(body, env, extra_env=extra_env)

    def say(self, body, **kwargs):
        status, out, err = self.run_rexx(body, **kwargs)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, b"")
        return out.decode("cp866").splitlines()

    def entries(self):
        lines = self.say("n = tlGetListSize(); say n\n"
                         "do k = 1 to n; h = tlGetListItem(k); say h tlGetItemidProcess(h) tlGetItemTitle(h); end")
        rows = [line.split(" ", 2) for line in lines[1:]]
        self.assertEqual(int(lines[0]), len(rows))
        return [(int(h), int(pid), title) for h, pid, title in rows]

    def handle_of(self, title):
        return next(h for h, _, t in self.entries() if t == title)

    def focus_on(self, title):
        return wait_until(lambda: self.shell.focused() == title, timeout=FOCUS_WAIT, step=0.05)

    def program(self, body):
        """A shell command that runs `body` and writes its output to a file;
        answers the command and the file."""
        out = tempfile.mktemp(prefix="tl-gnome-out-", dir=self.shell.run_dir)
        path = self.rexx.write(body)
        return "WAYLAND_DISPLAY=%s %s %s > %s 2>&1; echo $? > %s.done; sleep 30" % (
            os.path.join(self.shell.run_dir, self.shell.wayland_name), REXX_SHELL, path, out, out), out

    def output_of(self, out):
        self.assertTrue(wait_until(lambda: os.path.exists(out + ".done"), timeout=60), "the program did not end")
        with open(out, "rb") as f:
            return f.read().decode("cp866").splitlines()


class SwitchListOnGnome(Base):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.alpha = Windows(cls.shell, "Alpha Привет мир")
        cls.pair = Windows(cls.shell, "Beta shared", "Gamma shared")
        cls.xterm = cls.shell.start("xterm", "-T", "An X terminal", "-e", "sleep", "600")
        cls.factory = None
        if shutil.which("gtk3-widget-factory"):
            cls.factory = cls.shell.start("gtk3-widget-factory", stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        wait_until(lambda: "An X terminal" in [w["title"] for w in cls.shell.windows()]
                   and (not cls.factory or cls.factory.pid in [w["pid"] for w in cls.shell.windows()]), timeout=30)

    def test_lists_every_window_in_the_shells_order_with_titles_and_pids(self):
        rows = self.entries()
        shown = self.shell.windows()
        self.assertEqual([(pid, title) for _, pid, title in rows], [(w["pid"], w["title"]) for w in shown])
        titles = [title for _, _, title in rows]
        for title in ("Alpha Привет мир", "Beta shared", "Gamma shared", "An X terminal"):
            self.assertEqual(titles.count(title), 1, titles)
        pids = {title: pid for _, pid, title in rows}
        self.assertEqual(pids["Alpha Привет мир"], self.alpha.process.pid)
        self.assertEqual(pids["Gamma shared"], self.pair.process.pid)
        self.assertEqual(pids["An X terminal"], self.xterm.pid)
        if self.factory:
            self.assertIn(self.factory.pid, pids.values())
        self.assertTrue([w for w in shown if w["x11"]], "no X11 window came through")
        handles = [h for h, _, _ in rows]
        self.assertEqual(len(set(handles)), len(handles))

    def test_entry_fields(self):
        h = self.handle_of("An X terminal")
        lines = self.say("h = %d; say tlGetItemhwnd(h); say tlGetItemidSession(h); say tlGetItemuchVisibility(h);"
                         " say tlGetItemfbJump(h)" % h)
        self.assertEqual(lines, [str(h), str(os.getsid(self.xterm.pid)), "4", "2"])

    def test_search_by_title_ignores_case_and_reads_cyrillic(self):
        h = self.handle_of("Alpha Привет мир")
        self.assertEqual(self.say("say tlSearchListByTitle('ПРИВЕТ')"), [str(h)])
        self.assertEqual(self.say("say tlSearchListByTitle('shared')"), [str(self.handle_of("Beta shared"))])
        self.assertEqual(self.say("say tlSearchListByTitle('no such window')"), ["-1"])

    def test_switching_gives_the_window_the_shells_focus(self):
        for title, windows in (("Gamma shared", self.pair), ("An X terminal", None),
                               ("Alpha Привет мир", self.alpha), ("Beta shared", self.pair)):
            self.say("call tlSwitchToProgram %d" % self.handle_of(title))
            self.assertTrue(self.focus_on(title), "%s: the shell focuses %s" % (title, self.shell.focused()))
            if windows:
                self.assertTrue(wait_until(lambda: windows.is_active(title), timeout=FOCUS_WAIT), title)

    def test_switching_restores_a_minimised_window(self):
        for title in ("Gamma shared", "An X terminal"):
            self.shell.on_window(title, "w.minimize()")
            self.assertTrue(wait_until(lambda: self.shell.on_window(title, "w.minimized") == [True]))
            self.say("call tlSwitchToProgram %d" % self.handle_of(title))
            self.assertTrue(self.focus_on(title), title)
            self.assertEqual(self.shell.on_window(title, "w.minimized"), [False])

    def test_switching_to_a_window_on_another_workspace(self):
        lone = Windows(self.shell, "Elsewhere window")
        self.shell.on_window("Elsewhere window", "w.change_workspace_by_index(1, false)")
        self.say("call tlSwitchToProgram %d" % self.handle_of("Alpha Привет мир"))
        self.assertTrue(self.focus_on("Alpha Привет мир"))
        self.assertEqual(self.shell.eval("global.workspace_manager.get_active_workspace_index()"), 0)
        self.say("call tlSwitchToProgram %d" % self.handle_of("Elsewhere window"))
        self.assertTrue(self.focus_on("Elsewhere window"))
        self.assertEqual(self.shell.eval("global.workspace_manager.get_active_workspace_index()"), 1)
        self.shell.close(lone.process)
        self.shell.eval("global.workspace_manager.get_workspace_by_index(0).activate(global.get_current_time())")

    def test_a_handle_lives_as_long_as_its_window_and_is_never_reused(self):
        # Within one program: its window closes, another with the same
        # title opens, and the old handle names nothing.
        brief = Windows(self.shell, "Brief window")
        lines = self.say(BRIEF_WINDOW, extra_env={"WAYLAND_CLIENT": brief.process.args[0]})
        brief.process.wait()
        check_brief_window(self, lines)

    def test_many_windows_with_cyrillic_titles(self):
        many = Windows(self.shell, "Окно номер", count=150)
        titles = [t for _, _, t in self.entries()]
        self.assertEqual(titles.count("Окно номер"), 150)
        self.shell.close(many.process)

    def test_visibility_reads_back_as_the_shell_has_it(self):
        # Mutter keeps the skip-taskbar state to itself (43 lets no
        # extension write it): the entry reads as the shell has it.
        h = self.handle_of("Beta shared")
        settable = self.shell.eval("imports.gi.GObject.Object.find_property.call(imports.gi.Meta.Window,"
                                   " 'skip-taskbar').flags & 2") != 0
        lines = self.say("h = %d; call tlSetItemuchVisibility h, 1; say tlGetItemuchVisibility(h)\n"
                         "call tlSetItemuchVisibility h, 4; say tlGetItemuchVisibility(h)" % h)
        self.assertEqual(lines, ["1", "4"] if settable else ["4", "4"])

    def test_another_windows_title_stays(self):
        # Only its own program can name a window.
        h = self.handle_of("Gamma shared")
        self.assertEqual(self.say("call tlSetItemTitle %d, 'Renamed'; say tlGetItemTitle(%d)" % (h, h)),
                         ["Gamma shared"])

    def test_a_child_forked_mid_call_answers_as_the_parent_does(self):
        host = os.path.join(shared_copy([os.environ["FORK_HOST"]]), "fork_host")
        env = dict(self.shell.env)
        env.pop("DISPLAY", None)
        run_fork_host(self, host, self.rexx.library_dir, env, len(self.entries()), user=self.shell.user)

    def test_current_is_the_window_of_the_nearest_ancestor(self):
        command, out = self.program("h = tlGetCurrent(); say tlGetItemTitle(h)")
        client = os.environ["WAYLAND_CLIENT"]
        if self.shell.user:
            client = os.path.join(shared_copy([client]), os.path.basename(client))
        parent = self.shell.start(client, "--run", command, "The parent window", env=self.rexx.env(self.shell.env),
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        self.assertEqual(self.output_of(out), ["The parent window"])
        self.shell.close(parent)

    def test_current_is_the_terminal_window(self):
        terminals = [("foot", ["foot", "-T", "The foot terminal", "sh", "-c"]),
                     ("xterm", ["xterm", "-T", "The X terminal", "-e", "sh", "-c"])]
        for name, command in terminals:
            if not shutil.which(name):
                self.skipTest(name + " is not installed")
            program, out = self.program("h = tlGetCurrent(); say tlGetItemTitle(h)")
            terminal = self.shell.start(*command, program, env=self.rexx.env(self.shell.env),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertEqual(self.output_of(out), [command[2]], name)
            self.shell.close(terminal)

    def test_renames_its_own_terminal_found_by_search(self):
        if not shutil.which("foot"):
            self.skipTest("foot is not installed")
        # The program may start before its terminal's window is shown.
        program, out = self.program(
            "do 200 while tlSearchListByTitle('Terminal to rename') = -1; call DosSleep 20; end\n"
            "h = tlSearchListByTitle('Terminal to rename'); call tlSetItemTitle h, 'Переименовано'\n"
            "say tlGetItemTitle(h)")
        terminal = self.shell.start("foot", "-T", "Terminal to rename", "sh", "-c", program,
                                    env=self.rexx.env(self.shell.env), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.assertEqual(self.output_of(out), ["Переименовано"])
        self.assertIn("Переименовано", [w["title"] for w in self.shell.windows()])
        self.shell.close(terminal)

    def test_current_among_windows_of_one_terminal_server(self):
        # gnome-terminal, like foot --server, owns every window it shows:
        # the pid alone cannot tell which is the program's.
        if not shutil.which("footclient"):
            self.skipTest("foot is not installed")
        env = dict(self.rexx.env(self.shell.env), WAYLAND_DISPLAY=self.shell.wayland_name)
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        server = self.shell.start("foot", "--server", env=env, **quiet)
        socket = os.path.join(self.shell.run_dir, "foot-%s.sock" % self.shell.wayland_name)
        self.assertTrue(wait_until(lambda: os.path.exists(socket)))
        other = self.shell.start("footclient", "-T", "Server window one", "sleep", "60", env=env, **quiet)
        self.assertTrue(self.shell.shown("Server window one"))
        program, out = self.program("h = tlGetCurrent(); say tlGetItemTitle(h)\n"
                                    "call tlSetItemTitle h, 'Новое имя'; say tlGetItemTitle(h)")
        terminal = self.shell.start("footclient", "-E", "-T", "Server window two", "sh", "-c", program, env=env,
                                    **quiet)
        self.assertEqual(self.output_of(out), ["Server window two", "Новое имя"])
        titles = [w["title"] for w in self.shell.windows()]
        self.assertIn("Новое имя", titles)
        self.assertIn("Server window one", titles)
        self.assertFalse([t for t in titles if t.startswith("TLFUNC-")])
        for process in (terminal, other, server):
            self.shell.close(process)


class AfterStartUp(Base):
    def test_switching_while_the_start_up_overview_shows(self):
        # The overview ends its grab after it says it is hidden, and the
        # focus then went back to the newest window.
        self.shell.stop_shell()
        self.shell.start_shell()
        older = Windows(self.shell, "Older window")
        Windows(self.shell, "Newer window")
        self.assertTrue(self.shell.overview_visible(), "the shell started without its overview")
        self.say("call tlSwitchToProgram %d" % self.handle_of("Older window"))
        self.assertTrue(self.focus_on("Older window"))
        self.assertTrue(wait_until(lambda: older.is_active("Older window"), timeout=FOCUS_WAIT))
        time.sleep(1)  # the overview's late end no longer moves the focus
        self.assertEqual(self.shell.focused(), "Older window")
        self.assertFalse(self.shell.overview_visible())


class ShellStoppedAndRestarted(Base):
    def test_every_call_is_bounded_while_the_shell_is_stopped(self):
        Windows(self.shell, "Some window")
        os.kill(self.shell.process.pid, signal.SIGSTOP)
        try:
            status, out, err = self.run_rexx(BOUNDED_CALLS)
        finally:
            os.kill(self.shell.process.pid, signal.SIGCONT)
        check_bounded_calls(self, status, out, err)
        # Back again, the shell answers.
        self.assertIn("Some window", [t for _, _, t in self.entries()])

    def test_a_restarted_shell_takes_no_handle_of_the_one_before(self):
        Windows(self.shell, "Before the restart")
        go = os.path.join(self.shell.run_dir, "go")
        program, out = self.program(
            "say 'before' tlSearchListByTitle('Before the restart')\n"
            "all = ''; do k = 1 to tlGetListSize(); all = all tlGetListItem(k); end; say 'all' all\n"
            "do 3000 while stream('%s', 'c', 'query exists') = ''; call DosSleep 20; end\n"
            "do 200 while tlSearchListByTitle('After the restart') = -1; call DosSleep 20; end\n"
            "say 'after' tlSearchListByTitle('After the restart')\n"
            "all = ''; do k = 1 to tlGetListSize(); all = all tlGetListItem(k); end; say 'all' all\n" % go)
        runner = self.shell.start("sh", "-c", program, env=self.rexx.env(dict(self.shell.env, DISPLAY="")))
        def listed():
            with open(out, "rb") if os.path.exists(out) else open(os.devnull, "rb") as f:
                return b"all" in f.read()
        self.assertTrue(wait_until(listed, timeout=30))
        self.shell.stop_shell()
        self.shell.start_shell()
        Windows(self.shell, "After the restart")
        open(go, "w").close()
        rows = self.output_of(out)
        self.shell.close(runner)
        old = [int(h) for h in rows[1].split()[1:]]
        new = [int(h) for h in rows[3].split()[1:]]
        self.assertIn(int(rows[0].split()[1]), old, rows)
        self.assertIn(int(rows[2].split()[1]), new, rows)
        self.assertGreater(min(new), max(old), rows)


class TheChoiceOfPlugin(Base):
    def extension(self, verb):
        """Turns the extension on or off. The settings live in the shell's
        memory here, where gnome-extensions (which writes them in its own
        process) cannot reach: the shell is asked itself, as the Extensions
        app asks it."""
        method = "org.gnome.Shell.Extensions.%sExtension" % verb.capitalize()
        done = self.shell.gdbus("--dest", gnome_shell.SHELL_NAME, "--object-path", "/org/gnome/Shell",
                                "--method", method, UUID)
        self.assertEqual(done.stdout.strip(), "(true,)", done.stderr)
        owned = verb == "enable"
        self.assertTrue(wait_until(lambda: self.shell.has_owner(gnome_shell.BUS_NAME) == owned, timeout=10))

    def test_the_extension_off_leaves_x11_windows_and_says_how_to_turn_it_on(self):
        xterm = self.shell.start("xterm", "-T", "Only X window", "-e", "sleep", "600")
        Windows(self.shell, "A Wayland window")
        self.assertTrue(self.shell.shown("Only X window"))
        body = "n = tlGetListSize(); do k = 1 to n; say tlGetItemTitle(tlGetListItem(k)); end"
        self.extension("disable")
        try:
            status, out, err = self.run_rexx(body, unset=())
            self.assertEqual(status, 0, err)
            self.assertEqual(out.decode("cp866").splitlines(), ["Only X window"])
            self.assertEqual(err.decode(), ENABLE_LINE + "only X11 windows are listed\n")
            status, out, err = self.run_rexx(body)
            self.assertEqual((status, out), (0, b""), err)
            self.assertEqual(err.decode(), ENABLE_LINE + "the list is empty\n")
        finally:
            self.extension("enable")
        titles = [t for _, _, t in self.entries()]
        self.assertIn("Only X window", titles)
        self.assertIn("A Wayland window", titles)
        self.shell.close(xterm)

    def extensions_list(self):
        """The extension's own answer: its change count, and each window's
        (handle, title)."""
        listed = self.shell.gdbus("--dest", gnome_shell.BUS_NAME, "--object-path", "/org/tlfunc/SwitchList",
                                  "--method", "org.tlfunc.SwitchList.GetWindows", "0").stdout
        changes = int(re.match(r"\(uint32 (\d+),", listed).group(1))
        return changes, [(int(h), t) for h, t in re.findall(r"\((?:uint32 )?(\d+), '([^']*)'", listed)]

    def test_a_running_program_follows_the_extension_off_and_on(self):
        # Turned on again, the extension numbers the windows afresh, and its
        # change count must not name the list a running program kept: here
        # windows are opened meanwhile so that a count begun again from 1
        # would come to the very number the program holds.
        Windows(self.shell, "Through the toggle")
        go = os.path.join(self.shell.run_dir, "toggled")
        program, out = self.program(
            "say tlSearchListByTitle('Through the toggle')\n"
            "do 3000 while stream('%s', 'c', 'query exists') = ''; call DosSleep 20; end\n"
            "say tlSearchListByTitle('Through the toggle')" % go)
        runner = self.shell.start("sh", "-c", program, env=self.rexx.env(dict(self.shell.env, DISPLAY="")))
        self.assertTrue(wait_until(lambda: os.path.exists(out) and os.path.getsize(out) > 0, timeout=30))
        held, windows = self.extensions_list()
        self.extension("disable")
        fillers = held - 1 - len(windows)
        if fillers > 0:
            Windows(self.shell, "Filler", count=fillers)
        self.extension("enable")
        open(go, "w").close()
        before, after = self.output_of(out)
        self.shell.close(runner)
        _, windows = self.extensions_list()
        self.assertEqual(int(after), next(h for h, t in windows if t == "Through the toggle"), windows)
        self.assertNotEqual(before, after)

    def test_x11_when_chosen(self):
        xterm = self.shell.start("xterm", "-T", "Chosen X window", "-e", "sleep", "600")
        Windows(self.shell, "Not an X window")
        self.assertTrue(self.shell.shown("Chosen X window"))
        lines = self.say("n = tlGetListSize(); do k = 1 to n; say tlGetItemTitle(tlGetListItem(k)); end",
                         unset=(), extra_env={"TLFUNC_DESKTOP": "x11"})
        self.assertIn("Chosen X window", lines)
        self.assertNotIn("Not an X window", lines)
        self.shell.close(xterm)

    def test_no_gnome_plugin_line_on_another_compositor(self):
        # Elsewhere (here: an X desktop with no Wayland at all) nothing of
        # GNOME is said or loaded.
        os.environ["TEST_CLIENT"] = os.path.join(shared_copy([os.environ["TEST_CLIENT"]]), "test_client")
        with Desktop() as x:
            x.client("An X window")
            status, out, err = self.run_rexx(
                "say tlGetListSize(); 'grep -c libtlfunc-gnome /proc/$PPID/maps || true'",
                extra_env={"DISPLAY": x.display}, unset=("WAYLAND_DISPLAY", "XAUTHORITY"))
        self.assertEqual(status, 0, err)
        self.assertEqual(out.split(), [b"1", b"0"])
        self.assertEqual(err, b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
