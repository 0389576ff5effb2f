"""REXX programs run by Regina with the built library against displays that
misbehave: a listener that takes connections and never answers, a server
stopped before the first call or in the middle of a loop, a server that
refuses our authorisation, and a missing or foreign desktop plugin. Every
call returns in time with the answers of an empty desktop, and the desktop
comes back once the server does.

    rexx_unhealthy_desktop_test.py LIBRARY_DIR
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import wait_until  # noqa: E402
from rig import REXX, Rexx  # noqa: E402
from x_desktop import DelayProxy, Desktop, SilentListener, claim_display  # noqa: E402

LIBRARY_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."

# Each call returns within 3 s (the times are printed; the bench and the
# README give them). The check is that a call ends at all, with room for a
# busy two-core machine, not a measurement.
CALL_BOUND = 6.0

# Every kind of call, each timed; then the slowest time and the answers.
EVERY_CALL = """
calls = "tlGetListSize() tlGetListItem(1) tlSearchListByTitle('a') tlGetCurrent()",
        "tlGetItemIdProcess(4194316) tlGetItemTitle(4194316)"
slowest = 0; answers = ''
do i = 1 to words(calls)
  call time 'R'
  interpret 'answer =' word(calls, i)
  slowest = max(slowest, time('E')); answers = answers '[' || answer || ']'
end
do i = 1 to 2
  call time 'R'
  if i = 1 then call tlSwitchToProgram 4194316
  else call tlSetItemuchVisibility 4194316, 1
  slowest = max(slowest, time('E'))
end
say slowest
say strip(answers)
"""
EMPTY_ANSWERS = "[0] [-1] [-1] [0] [0] []"


def read(path):
    with open(path) as f:
        return f.read()


class StallingProxy:
    """A display of its own (number N) that relays to `display`'s unix
    socket. Once armed, it sends the header and the first bytes of the next
    reply that has a body, then holds the rest back for `hold` seconds: what
    a server stopped halfway through writing a reply looks like. While
    `setup_stall` is set, every connection's setup answer is held back so
    after its first bytes."""

    def __init__(self, display, hold):
        self.upstream = "/tmp/.X11-unix/X" + display.lstrip(":")
        self.hold = hold
        self.armed = threading.Event()
        self.stalled = threading.Event()
        self.setup_stall = threading.Event()

    def __enter__(self):
        self.number, self.lock, self.path, (self.listener,) = claim_display(range(900, 1400))
        self.listener.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *_):
        self.listener.close()
        os.unlink(self.path)
        os.unlink(self.lock)

    def _accept(self):
        try:
            while True:
                client = self.listener.accept()[0]
                server = socket.socket(socket.AF_UNIX)
                server.connect(self.upstream)
                threading.Thread(target=self._up, args=(client, server), daemon=True).start()
                threading.Thread(target=self._down, args=(server, client), daemon=True).start()
        except OSError:
            pass

    @staticmethod
    def _up(client, server):
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data)
        except OSError:
            pass
        server.close()

    def _down(self, server, client):
        """Relays the server's bytes, keeping count of its messages: the
        setup answer (8 bytes, then 4 x its length), then 32-byte units, a
        reply (type 1) or a generic event (35) 4 x its length longer."""
        pending = b""
        setup_done = False
        try:
            while True:
                data = server.recv(65536)
                if not data:
                    break
                pending += data
                out = b""
                while True:
                    if not setup_done:
                        if len(pending) < 8:
                            break
                        size = 8 + 4 * int.from_bytes(pending[6:8], "little")
                    else:
                        if len(pending) < 32:
                            break
                        size = 32
                        if pending[0] in (1, 35):
                            size += 4 * int.from_bytes(pending[4:8], "little")
                    if len(pending) < size:
                        break
                    message, pending = pending[:size], pending[size:]
                    if not setup_done and self.setup_stall.is_set() and size > 40:
                        client.sendall(message[:40])
                        self.stalled.set()
                        time.sleep(self.hold)
                        message = message[40:]
                    if setup_done and self.armed.is_set() and message[0] == 1 and size > 40:
                        self.armed.clear()
                        client.sendall(out + message[:40])
                        out = b""
                        self.stalled.set()
                        time.sleep(self.hold)
                        message = message[40:]
                    setup_done = True
                    out += message
                client.sendall(out)
        except OSError:
            pass
        client.close()


class UnhealthyDesktop(unittest.TestCase):
    def setUp(self):
        self.rexx = Rexx(LIBRARY_DIR)

    def run_rexx(self, body, env, timeout=60):
        status, out, err = self.rexx.run(body, env, timeout=timeout)
        self.assertEqual(status, 0, err)
        return out.decode().splitlines(), err

    def assert_every_call_bounded_and_empty(self, env):
        (slowest, answers), _ = self.run_rexx(EVERY_CALL, env)
        self.assertLess(float(slowest), CALL_BOUND)
        self.assertEqual(answers, EMPTY_ANSWERS)

    def test_a_listener_that_never_answers(self):
        with SilentListener() as listener:
            for display in (":%d", "unix:%d", "127.0.0.1:%d"):
                display %= listener.number
                with self.subTest(display):
                    self.assert_every_call_bounded_and_empty(dict(os.environ, DISPLAY=display))

    def test_a_server_stopped_before_the_first_call(self):
        with Desktop(None) as desktop:
            desktop.xvfb.send_signal(signal.SIGSTOP)
            try:
                self.assert_every_call_bounded_and_empty(desktop.env)
            finally:
                desktop.xvfb.send_signal(signal.SIGCONT)

    def test_a_server_stopped_mid_loop_and_resumed(self):
        with Desktop() as desktop:
            desktop.client("Frozen")
            count = len(desktop.client_list())
            folder = self.rexx.folder
            ready, resumed, log = (os.path.join(folder, name) for name in ("ready", "resumed", "log"))
            # Calls until told the server is back and the list is whole
            # again; writes each change of the answer, and the slowest call.
            # (A stop halfway through a reply is the next test's.)
            body = """
                slowest = 0; last = ''; calls = 0
                do forever
                  call DosSleep 10
                  call time 'R'; n = tlGetListSize(); slowest = max(slowest, time('E')); calls = calls + 1
                  if n <> last then do; call lineout '%(log)s', n; call stream '%(log)s', 'c', 'close'; last = n; end
                  if calls = 20 then do; call lineout '%(ready)s', 'x'; call stream '%(ready)s', 'c', 'close'; end
                  if n = %(count)d & stream('%(resumed)s', 'c', 'query exists') <> '' then leave
                end
                say slowest
            """ % dict(log=log, ready=ready, resumed=resumed, count=count)
            program = subprocess.Popen(REXX + [self.rexx.write(body)], env=self.rexx.env(desktop.env),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
                desktop.xvfb.send_signal(signal.SIGSTOP)
                # Long enough for several calls to find it silent.
                self.assertTrue(wait_until(lambda: "0" in read(log).split(), timeout=20))
                desktop.xvfb.send_signal(signal.SIGCONT)
                open(resumed, "w").close()
                # Back within the longest pause between tries.
                out, err = program.communicate(timeout=40)
            finally:
                desktop.xvfb.send_signal(signal.SIGCONT)
                program.kill()
                program.communicate()
            self.assertEqual(program.returncode, 0, err)
            self.assertLess(float(out.split()[0]), CALL_BOUND)
            self.assertEqual(read(log).split(), [str(count), "0", str(count)])

    def test_a_server_stopped_halfway_through_a_reply(self):
        with Desktop() as desktop, StallingProxy(desktop.display, hold=10) as proxy:
            _, (window,) = desktop.client("Halfway")
            folder = self.rexx.folder
            ready, released = (os.path.join(folder, name) for name in ("ready", "released"))
            # Each title change makes the next call read the title again: a
            # reply with a body. Calls until the proxy has let go again.
            body = """
                slowest = 0; calls = 0
                do until stream('%(released)s', 'c', 'query exists') <> ''
                  calls = calls + 1
                  call tlSetItemTitle %(window)d, 'Halfway' calls
                  call time 'R'; n = tlGetListSize(); slowest = max(slowest, time('E'))
                  if calls = 20 then do; call lineout '%(ready)s', 'x'; call stream '%(ready)s', 'c', 'close'; end
                end
                say slowest
            """ % dict(ready=ready, released=released, window=window)
            env = dict(desktop.env, DISPLAY=":%d" % proxy.number)
            program = subprocess.Popen(REXX + [self.rexx.write(body)], env=self.rexx.env(env),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
                proxy.armed.set()
                self.assertTrue(proxy.stalled.wait(timeout=20), "no reply with a body came")
                time.sleep(proxy.hold + 0.5)
                open(released, "w").close()
                out, err = program.communicate(timeout=40)
            finally:
                program.kill()
                program.communicate()
            self.assertEqual(program.returncode, 0, err)
            self.assertLess(float(out.split()[0]), CALL_BOUND)

    def test_a_server_stopped_halfway_through_the_connection_setup(self):
        with Desktop() as desktop, StallingProxy(desktop.display, hold=30) as proxy:
            desktop.client("Set up")
            count = len(desktop.client_list())
            proxy.setup_stall.set()
            ready = os.path.join(self.rexx.folder, "ready")
            # Calls until the list is back, or for a minute.
            body = """
                slowest = 0; calls = 0; n = 0
                do until n = %(count)d | time('E') > 60
                  call time 'R'; n = tlGetListSize(); slowest = max(slowest, time('E')); calls = calls + 1
                  if calls = 2 then do; call lineout '%(ready)s', 'x'; call stream '%(ready)s', 'c', 'close'; end
                  call DosSleep 50
                end
                say slowest n
            """ % dict(ready=ready, count=count)
            env = dict(desktop.env, DISPLAY=":%d" % proxy.number)
            program = subprocess.Popen(REXX + [self.rexx.write(body)], env=self.rexx.env(env),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
                self.assertTrue(proxy.stalled.is_set())
                proxy.setup_stall.clear()
                out, err = program.communicate(timeout=90)
            finally:
                program.kill()
                program.communicate()
            self.assertEqual(program.returncode, 0, err)
            slowest, n = out.split()
            self.assertLess(float(slowest), CALL_BOUND)
            self.assertEqual(int(n), count)

    def test_a_refused_authorisation_is_reported_once(self):
        folder = tempfile.mkdtemp(prefix="tl-auth-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        good, wrong = os.path.join(folder, "good"), os.path.join(folder, "wrong")
        write_cookie(good, b"\x11" * 16)
        write_cookie(wrong, b"\x22" * 16)
        with Desktop(None, auth=good) as desktop:
            env = dict(desktop.env, XAUTHORITY=good)
            self.assertEqual(self.run_rexx("say tlGetListSize()", env)[0], ["0"])  # let in: no manager
            env["XAUTHORITY"] = wrong
            lines, err = self.run_rexx("do 200; n = tlGetListSize(); end; say n", env)
            self.assertEqual(lines, ["0"])
            self.assertLessEqual(err.count(b"MIT-MAGIC-COOKIE-1"), 1, err[:300])


class AFarDisplay(unittest.TestCase):
    """A display whose every answer takes long to come, as over a slow or
    far link: the list arrives within a few calls, each within its bound."""

    def test_the_list_arrives_within_a_few_calls(self):
        rexx = Rexx(LIBRARY_DIR)
        with Desktop() as desktop:
            desktop.client("Far", "Away", wm_name_only=True)
            desktop.client("Pidless", pid=False)
            count = len(desktop.client_list())
            body = """
                slowest = 0; calls = 0; n = 0
                do until n = %d | calls = 8
                  call time 'R'; n = tlGetListSize(); slowest = max(slowest, time('E')); calls = calls + 1
                end
                say slowest calls n (tlSearchListByTitle('Pidless') > 0)
            """ % count
            for delay in (0.4, 1.0):
                with self.subTest(delay=delay):
                    proxy = DelayProxy(desktop.display, delay)
                    try:
                        status, out, err = rexx.run(body, dict(desktop.env, DISPLAY=proxy.display), timeout=120)
                    finally:
                        proxy.close()
                    self.assertEqual(status, 0, err)
                    slowest, calls, n, found = out.split()
                    self.assertLess(float(slowest), CALL_BOUND)
                    self.assertEqual((int(n), found), (count, b"1"))
                    self.assertLessEqual(int(calls), 5)


class TheProgramsOwnSignals(unittest.TestCase):
    """Desktop calls take no signal of the program that loaded the package."""

    def test_a_handler_of_the_programs_own_keeps_its_signal(self):
        rexx = Rexx(LIBRARY_DIR)
        report, ready, stop = (os.path.join(rexx.folder, name) for name in ("report", "ready", "stop"))
        with Desktop() as desktop:
            _, (window,) = desktop.client("Signalled")
            # Calls of every kind that talks to the server, until told to stop.
            body = """
                calls = 0
                do until stream('%(stop)s', 'c', 'query exists') <> ''
                  calls = calls + 1
                  call tlSetItemTitle %(window)d, 'Signalled' calls
                  n = tlGetListSize(); t = tlGetItemTitle(%(window)d); c = tlGetCurrent()
                  if calls = 5 then do; call lineout '%(ready)s', 'x'; call stream '%(ready)s', 'c', 'close'; end
                end
                say n
            """ % dict(stop=stop, ready=ready, window=window)
            env = rexx.env(desktop.env)
            env.update(LD_PRELOAD=os.environ["OWN_SIGNAL_HANDLER"], OWN_SIGNAL_REPORT=report)
            program = subprocess.Popen(REXX + [rexx.write(body)], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertTrue(wait_until(lambda: os.path.exists(ready), timeout=30))
                sent = 40
                for _ in range(sent):
                    os.kill(program.pid, signal.SIGRTMAX - 2)
                    time.sleep(0.01)
                open(stop, "w").close()
                out, err = program.communicate(timeout=40)
            finally:
                program.kill()
                program.communicate()
            self.assertEqual(program.returncode, 0, err)
            self.assertEqual(out.split(), [str(len(desktop.client_list())).encode()])
            # Real-time signals queue: the handler ran once for each.
            self.assertEqual(read(report).split()[:2], [str(sent), "ours"])

    def test_a_sigpipe_another_process_sends_during_a_waiting_call_reaches_the_program(self):
        rexx = Rexx(LIBRARY_DIR)
        report, ready = (os.path.join(rexx.folder, name) for name in ("report", "ready"))
        body = """
            call lineout '%(ready)s', 'x'; call stream '%(ready)s', 'c', 'close'
            call time 'R'; n = tlGetListSize(); say n time('E')
        """ % dict(ready=ready)
        with SilentListener() as listener:
            env = rexx.env(dict(os.environ, DISPLAY=":%d" % listener.number))
            env.update(LD_PRELOAD=os.environ["OWN_SIGNAL_HANDLER"], OWN_SIGNAL_REPORT=report)
            program = subprocess.Popen(REXX + [rexx.write(body)], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                # The call has connected and waits for the setup answer.
                self.assertTrue(wait_until(lambda: os.path.exists(ready) and listener.taken, timeout=30))
                time.sleep(0.3)
                os.kill(program.pid, signal.SIGPIPE)
                out, err = program.communicate(timeout=40)
            finally:
                program.kill()
                program.communicate()
        self.assertEqual(program.returncode, 0, err)
        n, took = out.split()
        self.assertEqual(n, b"0")
        self.assertGreater(float(took), 0.3)  # it was sent during the call
        _, _, pipes, handler = read(report).split()
        if handler == "replaced":
            self.skipTest("the interpreter set SIGPIPE's action itself: no handler of the program's to reach")
        self.assertEqual(pipes, "1")


def write_cookie(path, cookie):
    """An Xauthority file with one MIT-MAGIC-COOKIE-1 for any display."""
    def counted(data):
        return len(data).to_bytes(2, "big") + data
    with open(path, "wb") as out:
        out.write((0xFFFF).to_bytes(2, "big") + counted(b"") + counted(b"") +
                  counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie))


class WithoutThePlugin(unittest.TestCase):
    """The library alone, or beside a plugin of another build."""

    BODY = "say tlGetListSize(); say tlGetListItem(1); say tlGetListSize()"

    def library_folder(self, plugin=None):
        folder = tempfile.mkdtemp(prefix="tl-plugin-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copy(os.path.join(LIBRARY_DIR, "libtlfunc.so"), folder)
        os.symlink("libtlfunc.so", os.path.join(folder, "libTLFUNC.so"))  # ooRexx's name
        if plugin:
            shutil.copy(plugin, os.path.join(folder, "libtlfunc-x11.so"))
        return folder

    def test_the_user_is_told_once(self):
        cases = [("missing", None), ("of another build", os.environ["STALE_PLUGIN"])]
        with Desktop() as desktop:
            desktop.client("Some window")
            for name, plugin in cases:
                with self.subTest(name):
                    rexx = Rexx(self.library_folder(plugin))
                    status, out, err = rexx.run(self.BODY, desktop.env)
                    self.assertEqual((status, out.split()), (0, [b"0", b"-1", b"0"]), err)
                    self.assertEqual(err.count(b"TLFUNC: "), 1, err)
                    self.assertIn(name.encode() if plugin else b"libtlfunc-x11.so", err)
                    env = dict(desktop.env)
                    env.pop("DISPLAY")
                    status, out, err = rexx.run(self.BODY, env)  # no display: nothing to tell
                    self.assertEqual((status, err), (0, b""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
