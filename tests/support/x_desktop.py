"""A private X desktop for tests and benchmarks: Xvfb on a display number
it picks itself, an EWMH window manager (openbox unless another is named:
see MANAGERS), and helpers to start client windows and read what the
window manager and xprop say.

Used as a context manager; both servers stop on every way out, a signal
from ctest's timeout included.  As a program:
    x_desktop.py [--wm NAME] COMMAND... runs COMMAND with DISPLAY set to a
                                        fresh desktop.
"""
import atexit
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from processes import stop, wait_until


# How each window manager is started: the command, and the files of a home
# folder of its own (so that nothing of the user's own setup is read).
I3_CONFIG = "# i3 config file (v4)\nfont pango:monospace 8\n"
MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], {}),
    # fluxbox's fbsetbg, finding no program to set a wallpaper with, opens
    # an xmessage of its own, which a busy machine shows late, in the middle
    # of a test, taking the focus: a do-nothing fbsetbg is found first.
    "fluxbox": (["sh", "-c", "chmod +x {home}/fbsetbg && PATH={home}:$PATH exec fluxbox"],
                {"fbsetbg": "#!/bin/sh\n"}),
    "icewm": (["icewm"], {}),
    "xfwm4": (["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"], {}),
    "i3": (["i3", "-c", "{home}/i3.conf"], {"i3.conf": I3_CONFIG}),
    "mutter": (["dbus-run-session", "--", "mutter", "--x11", "--sm-disable"], {}),
    # Two that leave the skip states out of _NET_SUPPORTED.
    "herbstluftwm": (["herbstluftwm"], {}),
    "evilwm": (["evilwm"], {}),
}


class Desktop:
    def __init__(self, window_manager="openbox", auth=None, manager_command=None):
        """window_manager: a name of MANAGERS, or None for none; auth: an
        Xauthority file the server is to check clients against;
        manager_command: a manager of the caller's own to run instead."""
        self.window_manager = "openbox" if window_manager is True else window_manager or None
        self.auth = auth
        self.manager_command = list(manager_command) if manager_command else None
        self.processes = []
        self.display = None
        self.manager = None

    # -- servers -------------------------------------------------------
    def __enter__(self):
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"]
            + (["-auth", self.auth] if self.auth else []),
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        if self.window_manager:
            self.start_window_manager()

    def start_window_manager(self):
        command, files = MANAGERS[self.window_manager]
        if self.manager_command:
            command, files = self.manager_command, {}
        home = tempfile.mkdtemp(prefix="tl-wm-")
        atexit.register(shutil.rmtree, home, ignore_errors=True)
        for name, text in files.items():
            with open(os.path.join(home, name), "w") as out:
                out.write(text)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home,
                   XDG_DATA_HOME=home, XDG_RUNTIME_DIR=home, GSETTINGS_BACKEND="memory")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        name = self.manager_command[0] if self.manager_command else self.window_manager
        # Generous: on a machine busy with a parallel test run, a manager
        # can take many seconds to start, and one that gave up early (its
        # connection refused under load) is started again.
        for attempt in range(3):
            self.manager = subprocess.Popen([part.format(home=home) for part in command], env=env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
            started = wait_until(lambda: "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK")
                                 or self.manager.poll() is not None, timeout=60)
            if started and self.manager.poll() is None:
                break
            if self.manager.poll() is None:
                raise RuntimeError(name + " did not start within 60 s")
        else:
            raise RuntimeError("%s did not start: it ended with status %s, three times"
                               % (name, self.manager.returncode))
        # The manager names itself a moment before it manages windows:
        # a window listed is the sign that it is ready.
        # A window mapped before that stays unmanaged, so probe until one is
        # listed; a busy machine may take long: the probing goes on for a
        # generous while.
        deadline = time.monotonic() + 90
        while True:
            probe, ids = self.run_client(["probe"])
            listed = wait_until(lambda: set(ids) <= set(self.client_list()), timeout=0.5)
            self.close(probe)
            if listed:
                break
            if time.monotonic() > deadline:
                raise RuntimeError(name + " manages no window")
        wait_until(lambda: not self.client_list())

    def __exit__(self, *_):
        for process in reversed(self.processes):
            stop(process)
        stop(self.manager, group=True)
        stop(getattr(self, "xvfb", None))
        return False

    def stop_window_manager(self):
        stop(self.manager, group=True)

    # -- reading the desktop -------------------------------------------
    def run(self, *command, env=None, timeout=30, input=None):
        return subprocess.run(command, env=env or self.env, capture_output=True, timeout=timeout, input=input)

    def xprop_root(self, prop):
        return self.run("xprop", "-root", prop).stdout.decode(errors="replace")

    def xprop(self, window, *props):
        return self.run("xprop", "-id", str(window), *props).stdout.decode(errors="replace")

    def client_list(self):
        text = self.xprop_root("_NET_CLIENT_LIST")
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", text)]

    def active_window(self):
        found = re.findall(r"0x[0-9a-f]+", self.xprop_root("_NET_ACTIVE_WINDOW"))
        return int(found[0], 16) if found else 0

    def wm_state(self, window):
        return self.xprop(window, "_NET_WM_STATE")

    def clients(self):
        """(id, pid, title) of each listed window, read as a pager reads
        them: _NET_WM_PID, and _NET_WM_NAME or else WM_NAME, with xprop (not
        wmctrl -l, which crashes on some windows in Debian 13's 1.07). A
        window gone meanwhile is left out; no pid reads as 0."""
        rows = []
        for window in self.client_list():
            found = self.run("xprop", "-id", str(window), "_NET_WM_PID", "_NET_WM_NAME", "WM_NAME")
            if found.returncode != 0:
                continue
            text = found.stdout.decode(errors="replace")
            pid = re.search(r"^_NET_WM_PID\(CARDINAL\) = (\d+)", text, re.M)
            names = dict(re.findall(r'^(_NET_WM_NAME|WM_NAME)\(\w+\) = "(.*)"$', text, re.M))
            title = names.get("_NET_WM_NAME", names.get("WM_NAME", ""))
            rows.append((window, int(pid.group(1)) if pid else 0, re.sub(r'\\(.)', r"\1", title)))
        return rows

    # -- clients ---------------------------------------------------------
    def start(self, *command, env=None, **kwargs):
        process = subprocess.Popen(command, env=env or self.env, **kwargs)
        self.processes.append(process)
        return process

    def client(self, *titles, pid=True, wm_name_only=False, count=1, options=(), env=None, timeout=10):
        """Starts our test client; answers (process, [window ids]) once the
        window manager lists every window."""
        command = list(options)
        if not pid:
            command.append("--no-pid")
        if wm_name_only:
            command.append("--wm-name-only")
        if count != 1:
            command += ["--count", str(count)]
        process, ids = self.run_client(command + list(titles), len(titles) * count, env)
        if not wait_until(lambda: set(ids) <= set(self.client_list()), timeout=timeout, step=0.2):
            raise RuntimeError("window manager did not list the client windows")
        return process, ids

    def run_client(self, args, windows=1, env=None):
        """Starts our test client with `args`; answers (process, the ids of
        the `windows` windows it made), listed or not."""
        program = os.environ.get("TEST_CLIENT", "test_client")
        process = self.start(program, *args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        return process, [int(process.stdout.readline()) for _ in range(windows)]

    def append_to_client_list(self, window):
        """Lists `window` once more at the end of _NET_CLIENT_LIST, behind the manager's back."""
        program = os.environ.get("TEST_CLIENT", "test_client")
        self.run(program, "--append-client-list", str(window))

    def started_window(self, *command, env=None):
        """Starts a program that maps one window; answers (process, window id) once it is listed."""
        before = set(self.client_list())
        process = self.start(*command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = wait_until(lambda: next((w for w in self.client_list() if w not in before), None))
        if not window:
            raise RuntimeError("%s did not map" % command[0])
        return process, window

    def close(self, process):
        stop(process)
        self.processes.remove(process)

    def xterm(self, *command, title="xterm", env=None):
        """Starts xterm (running `command` if given); answers (process, window id)."""
        args = ["xterm", "-T", title, "-xrm", "XTerm*allowTitleOps: false"]
        if command:
            args += ["-e", *command]
        return self.started_window(*args, env=env)


def claim_display(numbers, tcp=False):
    """A display number of `numbers` that nobody holds, claimed as Xvfb
    claims one: its lock file (Xvfb passes over a number whose lock names a
    live process) and its unix socket, bound; with tcp, port 6000 + N on
    loopback too. Answers (number, lock, path, [sockets])."""
    for number in numbers:
        lock = "/tmp/.X%d-lock" % number
        path = "/tmp/.X11-unix/X%d" % number
        try:
            fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        try:
            unix = socket.socket(socket.AF_UNIX)
            unix.bind(path)
            sockets = [unix]
            if tcp:
                port = socket.socket()
                port.bind(("127.0.0.1", 6000 + number))
                sockets.append(port)
        except OSError:
            os.unlink(lock)
            continue
        return number, lock, path, sockets
    raise RuntimeError("no free display number")


class SilentListener:
    """Takes connections on display number N (its unix socket and TCP port
    6000 + N on loopback) and never says a word."""

    def __enter__(self):
        self.number, self.lock, self.path, self.sockets = claim_display(range(400, 900), tcp=True)
        self.taken = []
        for listener in self.sockets:
            listener.listen(64)
            threading.Thread(target=self._take, args=(listener,), daemon=True).start()
        return self

    def _take(self, listener):
        try:
            while True:
                self.taken.append(listener.accept()[0])
        except OSError:
            pass

    def __exit__(self, *_):
        for s in self.sockets + self.taken:
            s.close()
        os.unlink(self.path)
        os.unlink(self.lock)


class DelayProxy:
    """A display :M whose server replies arrive DELAY late, in order."""

    def __init__(self, display, delay):
        self.delay = delay
        self.moved = 0  # bytes, both ways, all connections
        self.replies = 0  # server replies, all connections
        self.lock = threading.Lock()
        self.server_path = "/tmp/.X11-unix/X" + display.lstrip(":")
        # A display number of its own, claimed as Xvfb claims one, so that
        # no other run's server or proxy can take it meanwhile.
        number, self.lock_path, self.path, (self.listener,) = claim_display(
            range(int(display.lstrip(":")) + 50, 1400))
        self.display = ":%d" % number
        self.listener.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self.listener.close()
        os.unlink(self.path)
        os.unlink(self.lock_path)

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX)
            server.connect(self.server_path)
            threading.Thread(target=self._pump, args=(client, server, 0), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, self.delay, True), daemon=True).start()

    def _count(self, size):
        with self.lock:
            self.moved += size

    def _count_replies(self, stream, data):
        """Counts the replies in the server's bytes: after the setup answer
        (8 bytes, then 4 x its length), 32-byte units, a reply (type 1) or a
        generic event (35) 4 x its length longer."""
        stream["pending"] += data
        pending = stream["pending"]
        at = 0
        while True:
            if not stream["setup"]:
                if len(pending) - at < 8:
                    break
                size = 8 + 4 * int.from_bytes(pending[at + 6:at + 8], "little")
            else:
                if len(pending) - at < 32:
                    break
                size = 32
                if pending[at] in (1, 35):
                    size += 4 * int.from_bytes(pending[at + 4:at + 8], "little")
            if len(pending) - at < size:
                break
            if stream["setup"] and pending[at] == 1:
                with self.lock:
                    self.replies += 1
            stream["setup"] = True
            at += size
        stream["pending"] = pending[at:]

    def _pump(self, source, target, delay, replies=False):
        # Stamped on arrival, sent when due: chunks keep their order and
        # their spacing, each one exactly `delay` late.
        chunks = queue.Queue()

        def send():
            while (item := chunks.get()) is not None:
                due, data = item
                pause = due - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
                try:
                    target.sendall(data)
                except OSError:
                    break
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        threading.Thread(target=send, daemon=True).start()
        stream = {"pending": b"", "setup": False}
        try:
            while data := source.recv(1 << 16):
                self._count(len(data))
                if replies:
                    self._count_replies(stream, data)
                chunks.put((time.monotonic() + delay, data))
        except OSError:
            pass
        chunks.put(None)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    manager = "openbox"
    if arguments[:1] == ["--wm"]:
        manager, arguments = arguments[1], arguments[2:]
    with Desktop(manager) as desktop:
        sys.exit(subprocess.call(arguments, env=desktop.env))
