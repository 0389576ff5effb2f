"""REXX programs run by Regina with the built library on a private X
desktop (Xvfb + openbox), checked against xprop.

    rexx_desktop_test.py LIBRARY_DIR
"""
import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import wait_until  # noqa: E402
from rig import REXX, REXX_SHELL, Rexx, Stopped  # noqa: E402
from x_desktop import Desktop  # noqa: E402

LIBRARY_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."


def cp866(text):
    return text.encode("cp866")


def read(path):
    with open(path) as f:
        return f.read().strip()


def ask_around(rexx, env, question, step):
    """A REXX program says `question`, waits while the test takes `step`, and
    says it again: its output and standard error."""
    ready, done = (os.path.join(rexx.folder, name) for name in ("step-ready", "step-done"))
    body = """
        say %(question)s
        call lineout '%(ready)s', 'x'; call stream '%(ready)s', 'c', 'close'
        do 1000 while stream('%(done)s', 'c', 'query exists') = ''; call DosSleep 10; end
        say %(question)s
    """ % dict(question=question, ready=ready, done=done)
    program = subprocess.Popen(REXX + [rexx.write(body)], env=rexx.env(env),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        if not wait_until(lambda: os.path.exists(ready), timeout=30):
            raise AssertionError("the program did not reach its step")
        step()
        open(done, "w").close()
        return program.communicate(timeout=30)
    finally:
        program.kill()
        program.communicate()


class SwitchListOnTheDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().__enter__()
        cls.rexx = Rexx(LIBRARY_DIR)
        d = cls.desktop
        cls.alpha, (cls.alpha_id,) = d.client("Alpha Привет мир")
        cls.beta, (cls.beta_id, cls.beta2_id) = d.client("Beta shared", "Gamma shared")
        cls.anonymous, (cls.anonymous_id,) = d.client("Nameless pid", pid=False)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def say(self, body, env=None, **kwargs):
        """Runs the program; answers its output lines (bytes, CP866)."""
        status, out, err = self.rexx.run(body, env or self.desktop.env, **kwargs)
        self.assertEqual(status, 0, err)
        return out.splitlines()

    def steady_client_list(self):
        """The manager's list once it has stopped changing: a window that an
        earlier case closed may still be leaving it."""
        listed = self.desktop.client_list()
        for _ in range(50):
            time.sleep(0.1)
            again = self.desktop.client_list()
            if again == listed:
                return listed
            listed = again
        return listed

    def test_count_and_order_are_the_window_managers(self):
        listed = self.steady_client_list()
        lines = self.say(b"n = tlGetListSize(); say n\n"
                         b"do k = 0 to n + 1; say tlGetListItem(k); end\n"
                         b"say tlGetListItem(-1); say tlGetListItem('x')")
        self.assertEqual(int(lines[0]), len(listed))
        self.assertEqual(len(self.desktop.clients()), len(listed))
        items = [int(x) for x in lines[1:]]
        self.assertEqual(items[0], listed[0])               # position 0: the first
        self.assertEqual(items[1:-3], listed)               # 1 .. n in list order
        self.assertEqual(items[-3:], [-1, -1, listed[0]])   # n + 1, -1, not a number

    def test_search_folds_latin_and_cyrillic_case(self):
        cases = [
            ("latin, other case", cp866("aLPHA"), self.alpha_id),
            ("cyrillic, other case", cp866("пРИВЕТ МИР"), self.alpha_id),
            ("first of two matches", cp866("SHARED"), self.beta_id),
            ("no match", cp866("nowhere"), -1),
            ("empty text", b"", -1),
            ("longer than every title", b"x" * 200, -1),
        ]
        body = b"".join(b"say tlSearchListByTitle('" + key + b"')\n" for _, key, _ in cases)
        for (name, _, expected), line in zip(cases, self.say(body)):
            with self.subTest(name):
                self.assertEqual(int(line), expected)

    def test_fields_of_an_entry(self):
        h = str(self.alpha_id).encode()
        lines = self.say(b"h = " + h + b"\n"
                         b"say tlGetItemHwnd(h); say tlGetItemIdProcess(h); say tlGetItemIdSession(h)\n"
                         b"say tlGetItemuchVisibility(h); say tlGetItemfbJump(h); say tlGetItemTitle(h)\n"
                         b"say tlGetItemHwndIcon(h); say tlGetItemHprog(h); say tlGetItembProgType(h)\n"
                         b"say tlGetItemIdProcess(" + str(self.anonymous_id).encode() + b")")
        pid = self.alpha.pid
        wm_pid = re.search(r"= (\d+)", self.desktop.xprop(self.alpha_id, "_NET_WM_PID")).group(1)
        self.assertEqual(lines[:5], [h, str(pid).encode(), str(os.getsid(pid)).encode(), b"4", b"2"])
        self.assertEqual(wm_pid, str(pid))
        self.assertEqual(lines[5], cp866("Alpha Привет мир"))
        self.assertEqual(lines[6:9], [b"0", b"0", b"0"])
        self.assertEqual(int(lines[9]), self.anonymous.pid)  # named by the X resource extension

    def test_title_change_reaches_the_window(self):
        _, (window,) = self.desktop.client("Old title")
        title = "Новый заголовок"
        lines = self.say(b"h = tlSearchListByTitle('Old title')\n"
                         b"say '[' || tlSetItemTitle(h, '" + cp866(title) + b"') || ']'\n"
                         b"say tlGetItemTitle(h)")
        self.assertEqual(lines, [b"[]", cp866(title)])
        self.assertIn('"%s"' % title, self.desktop.xprop(window, "_NET_WM_NAME"))
        self.assertIn(title, self.desktop.xprop(window, "WM_NAME"))
        self.assertTrue(wait_until(lambda: any(t == title for w, _, t in self.desktop.clients() if w == window)))

    def test_visibility_change_sets_skip_taskbar(self):
        _, (window,) = self.desktop.client("Hide me")
        h = str(window).encode()
        self.say(b"call tlSetItemuchVisibility " + h + b", 1")
        self.assertTrue(wait_until(lambda: "SKIP_TASKBAR" in self.desktop.wm_state(window)))
        self.assertEqual(self.say(b"say tlGetItemuchVisibility(" + h + b")"), [b"1"])
        self.say(b"call tlSetItemuchVisibility " + h + b", 4")
        self.assertTrue(wait_until(lambda: "SKIP_TASKBAR" not in self.desktop.wm_state(window)))
        self.assertEqual(self.say(b"say tlGetItemuchVisibility(" + h + b")"), [b"4"])

    def test_switching_activates_the_window(self):
        for window in (self.beta2_id, self.alpha_id):
            self.say(b"call tlSwitchToProgram " + str(window).encode())
            self.assertTrue(wait_until(lambda: self.desktop.active_window() == window),
                            self.desktop.xprop_root("_NET_ACTIVE_WINDOW"))

    def current_from_inside(self, start):
        """tlGetCurrent() of a program that `start(command, env)` runs,
        called once; answers it and what `start` answered."""
        out = tempfile.mktemp(suffix=".out", dir=self.rexx.folder)
        program = self.rexx.write(b"call lineout '" + out.encode() + b"', tlGetCurrent()")
        command = "%s %s; sleep 30" % (REXX_SHELL, program)  # the window stays until the test reads
        started = start(command, self.rexx.env(self.desktop.env))
        self.assertTrue(wait_until(lambda: os.path.exists(out) and read(out)))
        return int(read(out)), started

    def test_current_inside_xterm_is_the_xterm(self):
        current, (xterm, window) = self.current_from_inside(
            lambda command, env: self.desktop.xterm("sh", "-c", command, title="REXX in xterm", env=env))
        self.assertEqual(current, window)
        self.assertEqual(self.say(b"say tlGetCurrent()"), [b"0"])  # run from here: no window of ours
        self.desktop.close(xterm)

    def test_current_waits_for_the_window_of_a_terminal_just_started(self):
        # The terminal runs the program before its window is listed.
        current, (terminal, (window,)) = self.current_from_inside(
            lambda command, env: self.desktop.client("Slow terminal", env=env,
                                                     options=["--map-after", "300", "--run", command]))
        self.assertEqual(current, window)
        self.desktop.close(terminal)

    def test_current_inside_tmux_is_the_terminal_of_its_client(self):
        socket = "tl-desktop-%d" % os.getpid()
        try:
            current, (xterm, window) = self.current_from_inside(
                lambda command, env: self.desktop.xterm("tmux", "-L", socket, "-f", "/dev/null", "new-session",
                                                        command, title="tmux in xterm", env=env))
        finally:
            self.desktop.run("tmux", "-L", socket, "kill-server")
        self.assertEqual(current, window)
        self.desktop.close(xterm)

    def test_window_closed_between_two_calls(self):
        doomed, (window,) = self.desktop.client("Doomed window")
        ready, go = (tempfile.mktemp(dir=self.rexx.folder) for _ in range(2))
        body = ("h = tlSearchListByTitle('Doomed'); n = tlGetListSize()\n"
                "call lineout '%s', h; call lineout '%s'\n"
                "do while stream('%s', 'c', 'query exists') = ''; call DosSleep 20; end\n"
                "say h; say n - tlGetListSize(); say '[' || tlGetItemTitle(h) || ']'\n"
                "say tlSearchListByTitle('Doomed'); say tlGetItemIdProcess(h)\n"
                "call tlSwitchToProgram h; call tlSetItemTitle h, 'x'; say 'alive'" % (ready, ready, go))
        program = subprocess.Popen(REXX + [self.rexx.write(body)], env=self.rexx.env(self.desktop.env),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertTrue(wait_until(lambda: os.path.exists(ready)))
            self.desktop.close(doomed)
            self.assertTrue(wait_until(lambda: window not in self.desktop.client_list()))
            open(go, "w").close()
            out, err = program.communicate(timeout=20)
        finally:
            program.kill()
            program.communicate()
        self.assertEqual(out.splitlines(), [str(window).encode(), b"1", b"[]", b"-1", b"0", b"alive"], err)

    def run_in_steps(self, steps, actions):
        """One Regina process runs steps[0], waits while the test does
        actions[0], runs steps[1], and so on; answers its output lines."""
        files = [tuple(tempfile.mktemp(dir=self.rexx.folder) for _ in range(2)) for _ in actions]
        body = ""
        for step, (ready, go) in zip(steps, files):
            body += ("%s\ncall lineout '%s', 'x'; call lineout '%s'\n"
                     "do while stream('%s', 'c', 'query exists') = ''; call DosSleep 20; end\n" % (step, ready, ready, go))
        body += steps[-1]
        program = subprocess.Popen(REXX + [self.rexx.write(body)], env=self.rexx.env(self.desktop.env),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            for action, (ready, go) in zip(actions, files):
                self.assertTrue(wait_until(lambda: os.path.exists(ready)))
                action()
                open(go, "w").close()
            out, err = program.communicate(timeout=30)
        finally:
            program.kill()
            program.communicate()
        self.assertEqual(program.returncode, 0, err)
        return out.splitlines()

    def test_changes_between_calls_are_seen_by_the_next_call(self):
        # One process: what it learnt at the first calls must not hide what
        # other programs changed meanwhile.
        _, (window,) = self.desktop.client("Watched before")
        _, (old,) = self.desktop.client("Old before", wm_name_only=True)
        newcomer = []

        def change():
            self.desktop.run("xprop", "-id", str(window), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME",
                             "Watched after")
            self.desktop.run("xprop", "-id", str(old), "-f", "WM_NAME", "8s", "-set", "WM_NAME", "Old after")
            self.desktop.run("wmctrl", "-i", "-r", str(window), "-b", "add,skip_taskbar")
            self.assertTrue(wait_until(lambda: "SKIP_TASKBAR" in self.desktop.wm_state(window)))
            newcomer.append(self.desktop.client("Newcomer"))

        def close():
            process, (gone,) = newcomer[0]
            self.desktop.close(process)
            self.assertTrue(wait_until(lambda: gone not in self.desktop.client_list()))

        h = str(window)
        show = "say tlGetItemTitle(%s); say tlGetItemuchVisibility(%s); say tlGetListSize(); " \
               "say tlSearchListByTitle('Newcomer'); say tlGetItemTitle(%d)" % (h, h, old)
        lines = self.run_in_steps([show, show, show], [change, close])
        size = int(lines[2])
        self.assertEqual(lines[:5], [b"Watched before", b"4", str(size).encode(), b"-1", b"Old before"])
        self.assertEqual(lines[5:10], [b"Watched after", b"1", str(size + 1).encode(),
                                       str(newcomer[0][1][0]).encode(), b"Old after"])
        self.assertEqual(lines[10:], [b"Watched after", b"1", str(size).encode(), b"-1", b"Old after"])

    def test_count_and_entries_agree_when_the_list_names_a_destroyed_window(self):
        doomed, (gone,) = self.desktop.client("Destroyed but listed")
        # Destroyed by a client that stays connected: no other client gets its id.
        doomed.stdin.write(b"destroy\n")
        doomed.stdin.flush()
        self.assertTrue(wait_until(lambda: gone not in self.desktop.client_list()))
        listed = self.desktop.client_list()
        # A manager may go on listing a window that no longer exists (openbox
        # kept three such ids); the next change of its own list mends it.
        self.desktop.append_to_client_list(gone)
        self.assertEqual(self.desktop.client_list(), listed + [gone])
        try:
            lines = self.say(b"n = tlGetListSize(); say n; do k = 1 to n; say tlGetListItem(k); end\n"
                             b"say tlGetItemTitle(" + str(gone).encode() + b")")
        finally:
            self.desktop.close(doomed)
            self.desktop.close(self.desktop.client("Mends the list")[0])
        self.assertEqual([int(x) for x in lines[1:-1]], listed)
        self.assertEqual(int(lines[0]), len(listed))
        self.assertEqual(lines[-1], b"")

    def test_the_session_is_read_at_each_query(self):
        client, (window,) = self.desktop.client("Own session")
        before = os.getsid(client.pid)

        def make_a_new_session():
            client.stdin.write(b"setsid\n")
            client.stdin.flush()
            self.assertEqual(int(client.stdout.readline()), client.pid)
        out, err = ask_around(self.rexx, self.desktop.env, "tlGetItemIdSession(%d)" % window, make_a_new_session)
        self.assertEqual(out.split(), [str(before).encode(), str(client.pid).encode()], err)

    def test_titles_in_compound_text(self):
        # xterm and xmessage store a title beyond Latin-1 as COMPOUND_TEXT
        # in WM_NAME, and set no _NET_WM_NAME.
        env = dict(self.desktop.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        cases = [("xterm", "Привет мир из xterm", lambda t: ["xterm", "-T", t, "-e", "sleep", "60"]),
                 ("xmessage", "Привет мир из xmessage", lambda t: ["xmessage", "-title", t, "hello"])]
        for name, title, command in cases:
            with self.subTest(name):
                process, window = self.desktop.started_window(*command(title), env=env)
                self.assertTrue(wait_until(lambda: "COMPOUND_TEXT" in self.desktop.xprop(window, "WM_NAME")),
                                self.desktop.xprop(window, "WM_NAME"))
                lines = self.say(b"h = tlSearchListByTitle('" + cp866("привет МИР из " + name) + b"')\n"
                                 b"say h; say tlGetItemTitle(h)")
                self.desktop.close(process)
                self.assertEqual(lines, [str(window).encode(), cp866(title)])

    def test_no_display_gives_an_empty_list(self):
        body = (b"say tlGetListSize(); say tlGetListItem(1); say tlSearchListByTitle('a')\n"
                b"say tlGetCurrent(); say tlGetItemIdProcess(" + str(self.alpha_id).encode() + b")\n"
                b"call tlSwitchToProgram " + str(self.alpha_id).encode() + b"; say 'done'")
        for name, display in (("unset", None), ("nothing there", ":987"), ("no such host", "nowhere.invalid:0")):
            with self.subTest(name):
                env = dict(self.desktop.env)
                env.pop("DISPLAY")
                if display:
                    env["DISPLAY"] = display
                self.assertEqual(self.say(body, env=env), [b"0", b"-1", b"-1", b"0", b"0", b"done"])


class TheManagersCheckWindow(unittest.TestCase):
    def test_a_listed_window_that_becomes_it_keeps_its_renames(self):
        rexx = Rexx(LIBRARY_DIR)
        with Desktop() as desktop:
            _, (window,) = desktop.client("Before")
            body = """
                w = %(w)d
                say tlGetItemTitle(w)
                '%(client)s --name-check' w
                n = tlGetListSize()
                'xprop -id' w '-f _NET_WM_NAME 8u -set _NET_WM_NAME After'
                say n tlGetItemTitle(w)
            """ % dict(w=window, client=os.environ.get("TEST_CLIENT", "test_client"))
            status, out, err = rexx.run(body, desktop.env)
            self.assertEqual((status, out.splitlines()), (0, [b"Before", b"1 After"]), err)


class UnderAManagerThatOnlyNamesItself(unittest.TestCase):
    """The tests' own manager: a check window and a _NET_SUPPORTED without
    the skip states. The test lists the windows, and the list stays as it
    wrote it."""

    def setUp(self):
        self.desktop = Desktop(None).__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.desktop.run_client(["--fake-manager"])
        self.rexx = Rexx(LIBRARY_DIR)

    def listed_client(self, title):
        client, (window,) = self.desktop.run_client([title])
        self.desktop.append_to_client_list(window)
        return client, window

    def test_a_window_id_taken_again_is_seen(self):
        client, window = self.listed_client("First")
        self.listed_client("Other")

        def recreate():
            client.stdin.write(b"recreate\n")
            client.stdin.flush()
            self.assertEqual(client.stdout.readline(), b"recreated\n")
        out, err = ask_around(self.rexx, self.desktop.env, "tlGetListSize() tlGetItemTitle(%d)" % window, recreate)
        self.assertEqual(out.splitlines(), [b"2 First", b"2 First again"], err)

    def test_setters_do_not_wait_for_states_it_does_not_support(self):
        _, window = self.listed_client("Unsupported")
        # Each call would wait its second for a manager that never acts.
        body = """
            h = %d
            call time 'R'
            do 3; call tlSetItemuchVisibility h, 1; end
            say time('E') tlGetItemuchVisibility(h)
        """ % window
        status, out, err = self.rexx.run(body, self.desktop.env)
        self.assertEqual(status, 0, err)
        seconds, visibility = out.split()
        self.assertEqual(visibility, b"4")
        # Waiting would take at least 3 s: each call its full second.
        self.assertLess(float(seconds), 2.5)


class UnderManagersWithoutTheSkipStates(unittest.TestCase):
    """Real managers that leave _NET_WM_STATE_SKIP_TASKBAR out of
    _NET_SUPPORTED: a setter asks them and does not wait for them."""

    def test_setters_do_not_wait(self):
        for manager in ("herbstluftwm", "evilwm"):
            with self.subTest(manager=manager):
                if not shutil.which(manager):
                    print("skipped: %s is not installed" % manager)
                    continue
                with Desktop(manager) as desktop:
                    self.assertNotIn("SKIP_TASKBAR", desktop.xprop_root("_NET_SUPPORTED"))
                    _, (window,) = desktop.client("Unsupported")
                    body = """
                        h = %d
                        call time 'R'
                        do 3; call tlSetItemuchVisibility h, 1; end
                        say time('E') tlGetItemuchVisibility(h)
                    """ % window
                    status, out, err = Rexx(LIBRARY_DIR).run(body, desktop.env)
                self.assertEqual(status, 0, err)
                seconds, visibility = out.split()
                self.assertEqual(visibility, b"4")
                # Waiting would take at least 3 s: each call its full second.
                self.assertLess(float(seconds), 2.5)


class FrozenServer(unittest.TestCase):
    def test_a_server_that_stops_answering_gives_an_empty_list(self):
        with Desktop() as desktop:
            desktop.client("Frozen")
            rexx = Rexx(LIBRARY_DIR)
            ready, go = (tempfile.mktemp(dir=rexx.folder) for _ in range(2))
            body = ("say tlGetListSize() > 0; call lineout '%s', 'x'; call lineout '%s'\n"
                    "do while stream('%s', 'c', 'query exists') = ''; call DosSleep 20; end\n"
                    "say tlGetListSize(); say tlSearchListByTitle('Frozen'); say tlGetListSize()" % (ready, ready, go))
            program = subprocess.Popen(REXX + [rexx.write(body)], env=rexx.env(desktop.env),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(wait_until(lambda: os.path.exists(ready)))
                desktop.xvfb.send_signal(signal.SIGSTOP)
                open(go, "w").close()
                out, err = program.communicate(timeout=30)  # one bounded wait, then no more
            finally:
                desktop.xvfb.send_signal(signal.SIGCONT)
                program.kill()
                program.communicate()
            self.assertEqual(out.splitlines(), [b"1", b"0", b"-1", b"0"], err)


class FatalErrorStop(unittest.TestCase):
    """Memory for the snapshot refused: the report, the box, status 203."""

    REPORT = re.compile(rb"^Runtime error 203 at [0-9A-F]{8} TID=\d+\.\r\n\Z")

    def run_failing(self, env, windows, **popen):
        rexx = Rexx(LIBRARY_DIR)
        env = rexx.env(env)
        env["LD_PRELOAD"] = os.environ["FAIL_ALLOC_SHIM"]
        env["FAIL_ALLOC_SIZE"] = str(windows * 100 + 4)  # the snapshot of that many entries
        program = rexx.write(b"say 'before'; say tlGetListItem(1); say 'after'")
        return subprocess.Popen(REXX + [program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, **popen)

    def test_without_a_desktop_the_report_goes_to_stderr(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        process = self.run_failing(env, 0)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 203)
        self.assertRegex(err, self.REPORT)
        self.assertEqual(out, b"before\n")

    def test_on_a_desktop_the_box_shows_the_report_until_enter(self):
        with Desktop() as desktop:
            desktop.client("Some window")
            process = self.run_failing(desktop.env, len(desktop.client_list()))
            box = wait_until(lambda: desktop.run("xdotool", "search", "--name", "^TLFUNC$").stdout.split())
            self.assertTrue(box, "no box")
            self.assertIsNone(process.poll(), "the process waits for the box")
            self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", desktop.xprop(int(box[0]), "_NET_WM_WINDOW_TYPE"))
            shot = os.path.join(os.environ.get("SCREENSHOT_DIR", "."), "fatal_error_box.xwd")
            time.sleep(0.3)  # let the box paint before the picture
            desktop.run("xwd", "-root", "-silent", "-out", shot)
            desktop.run("xdotool", "windowfocus", "--sync", box[0].decode(), "key", "Return")
            out, err = process.communicate(timeout=20)
            self.assertEqual(process.returncode, 203)
            self.assertRegex(err, self.REPORT)
            self.assertEqual(out, b"before\n")

    def test_the_report_is_out_before_the_box_and_a_stop_ends_the_box(self):
        """Whatever becomes of the box (a SIGKILL, a closed terminal), the
        report is already on standard error; Ctrl-C, a stop or a hang-up
        ends the box and the process with 203."""
        with Desktop() as desktop:
            desktop.client("Some window")

            def boxes():
                return desktop.run("xdotool", "search", "--name", "^TLFUNC$").stdout.split()
            for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(signal=stop.name):
                    process = self.run_failing(desktop.env, len(desktop.client_list()))
                    if not wait_until(boxes):
                        process.kill()
                        self.fail("no box: %r" % (process.communicate(),))
                    run = Stopped(process, self.REPORT, stop)
                    self.assertRegex(run.early, self.REPORT, "the report waits for the box")
                    self.assertTrue(run.was_running, "the process waits for the box")
                    self.assertEqual((run.status, run.out, run.rest), (203, b"before\n", b""))
                    self.assertTrue(wait_until(lambda: not boxes()), "the box stays")


if __name__ == "__main__":
    unittest.main(verbosity=2)
