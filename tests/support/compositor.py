"""A private Wayland compositor for tests and benchmarks, run headless:
sway, KWin's virtual backend, weston or labwc, each with an XDG_RUNTIME_DIR of its
own (mode 0700) and the socket name it picks there. sway refuses to run as
root and KWin offers its window list only to clients of its own user, so
run as root (as CI does) the compositor, its clients and the REXX programs
all run as a test user, made here when missing; otherwise as the caller.

Used as a context manager; the compositor stops on every way out, a
signal from ctest's timeout included.
"""
import atexit
import contextlib
import json
import os
import pwd
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

from processes import as_user, stop, wait_until
from rig import Rexx
from skip import skip

HERE = os.path.dirname(os.path.abspath(__file__))
TEST_USER = "tlfunc-wl"


class CannotStart(RuntimeError):
    """The compositor does not come up on this machine (no GL, no seat...):
    nothing of the package's has run yet."""


def started_or_skipped(server, start):
    """`server` once `start` has brought it up; one that cannot come up on
    this machine ends the test as skipped, saying why. Either way a server
    that did not come up is stopped again."""
    try:
        start()
    except CannotStart as why:
        server.__exit__(None, None, None)
        skip(str(why))
    except BaseException:
        server.__exit__(None, None, None)
        raise
    return server


def test_user():
    """The user the compositor runs as: the caller, or when root the test
    user, made when missing. None when it cannot be made."""
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        if subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", TEST_USER],
                          capture_output=True).returncode != 0:
            skip("cannot make the test user " + TEST_USER)
    return TEST_USER


def open_the_way(user, paths):
    """Lets `user` pass through every folder above `paths` (the source tree,
    the build, ooRexx): a clone in a folder only its owner may enter, as
    mktemp makes, would shut the test user out. The right is given to the
    test user alone (an ACL entry), so that it can stay for tests running
    side by side; where it cannot be given, the test is skipped."""
    uid = pwd.getpwnam(user).pw_uid
    for path in paths:
        folder = os.path.abspath(path)
        while True:
            info = os.stat(folder)
            if info.st_uid != uid and not info.st_mode & stat.S_IXOTH:
                given = shutil.which("setfacl") and subprocess.run(
                    ["setfacl", "-m", "u:%s:x" % user, folder], capture_output=True).returncode == 0
                if not given:
                    skip("the test user %s cannot enter %s (setfacl, from the acl package, gives it the right)"
                         % (user, folder))
            if folder == "/":
                break
            folder = os.path.dirname(folder)


def private_run_dir(prefix):
    """The user the desktop runs as (see test_user), let through to the
    source tree, the build and ooRexx, and a runtime folder of its own
    (mode 0700, the user's): answers (user, folder)."""
    user = test_user()
    if user:
        open_the_way(user, [os.path.join(HERE, "..", ".."), os.getcwd()]
                     + [p for p in (os.environ.get("OOREXX_HOME"),) if p])
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    os.chmod(folder, 0o700)
    if user:
        entry = pwd.getpwnam(user)
        os.chown(folder, entry.pw_uid, entry.pw_gid)
    return user, folder


def shared_copy(paths):
    """Copies of built files in a folder every user can read: a build tree
    under root's home is not."""
    folder = tempfile.mkdtemp(prefix="tl-wl-built-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    os.chmod(folder, 0o755)
    for path in paths:
        shutil.copy2(path, folder, follow_symlinks=False)  # ooRexx's libTLFUNC.so stays a link
    return folder


SWAY_CONFIG = "xwayland disable\ndefault_border none\nfocus_on_window_activation focus\n"
COMMANDS = {
    "sway": (["sway", "-c", "{run}/config"], {"config": SWAY_CONFIG},
             {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}),
    # The copy of kwin_wayland drops its file capabilities, which a
    # container may refuse to grant (exec fails with EPERM).
    "kwin": (["dbus-run-session", "--", "{run}/kwin_wayland", "--virtual", "--no-lockscreen",
              "--socket", "tl-kwin", "--width", "1280", "--height", "1024"], {},
             {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "QT_QPA_PLATFORM": "offscreen"}),
    "weston": (["weston", "--backend=headless-backend.so", "--socket=tl-weston", "--idle-time=0"], {}, {}),
    "labwc": (["labwc", "-C", "{run}"], {},
              {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}),
}
PROGRAMS = {"sway": "sway", "kwin": "kwin_wayland", "weston": "weston", "labwc": "labwc"}


class Compositor:
    def __init__(self, name, data_dir=None, xwayland=False):
        """`data_dir`, for KWin: a folder of desktop files (applications/)
        that KWin reads with its permission checks on, in place of granting
        every client its window list, in a Plasma session's environment.
        `xwayland`, for KWin: with its X server, whose display is then
        `x_display`."""
        self.name = name
        self.data_dir = data_dir
        self.xwayland = xwayland
        self.x_display = None
        self.process = None
        self.clients = []

    def __enter__(self):
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        if not shutil.which(PROGRAMS[self.name]):
            skip(PROGRAMS[self.name] + " is not installed")
        # wlroots (sway) keeps its buffers and keymaps in POSIX shared memory:
        # without a /dev/shm that everyone may write to (a chroot that did not
        # mount one) its clients fail, and nothing of the package's is tried.
        shm = os.stat("/dev/shm") if os.path.isdir("/dev/shm") else None
        if self.name == "sway" and not (shm and shm.st_mode & 0o1777 == 0o1777):
            skip("/dev/shm is not a shared-memory folder that everyone may write to here, which sway needs "
                 "(mount -t tmpfs -o mode=1777 tmpfs /dev/shm)")
        return started_or_skipped(self, self._start)

    def _start(self):
        self.user, self.run_dir = private_run_dir("tl-wl-run-")
        self.client_program = os.environ["WAYLAND_CLIENT"]
        if self.user:
            self.client_program = os.path.join(shared_copy([self.client_program]),
                                               os.path.basename(self.client_program))
        entry = pwd.getpwnam(self.user) if self.user else None
        command, files, extra = self._command()
        for name, text in files.items():
            with open(os.path.join(self.run_dir, name), "w") as out:
                out.write(text)
        if self.name == "kwin":
            shutil.copy(shutil.which("kwin_wayland"), os.path.join(self.run_dir, "kwin_wayland"))
        if self.user:
            for name in os.listdir(self.run_dir):
                os.chown(os.path.join(self.run_dir, name), entry.pw_uid, entry.pw_gid)
        base = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TERM")}
        self.env = dict(base, HOME=self.run_dir, XDG_RUNTIME_DIR=self.run_dir, XDG_CONFIG_HOME=self.run_dir,
                        XDG_CACHE_HOME=self.run_dir, XDG_DATA_HOME=self.run_dir, LANG="C.UTF-8")
        self.log = open(os.path.join(self.run_dir, "compositor.log"), "w")
        self._launch(command, extra)

    def _command(self):
        command, files, extra = COMMANDS[self.name]
        if self.xwayland:
            command = command + ["--xwayland"]
        if self.data_dir:
            extra = {k: v for k, v in extra.items() if k != "KWIN_WAYLAND_NO_PERMISSION_CHECKS"}
            folder = tempfile.mkdtemp(prefix="tl-wl-share-")
            atexit.register(shutil.rmtree, folder, ignore_errors=True)
            os.chmod(folder, 0o755)
            shutil.copytree(os.path.join(self.data_dir, "applications"), os.path.join(folder, "applications"))
            # As a Plasma session's start sets them: KDE's libraries from 6 on
            # find desktop files only through an applications menu, the
            # session's own (plasma-workspace's plasma-applications.menu).
            extra = dict(extra, XDG_DATA_DIRS=folder + ":/usr/local/share:/usr/share", XDG_MENU_PREFIX="plasma-",
                         XDG_CURRENT_DESKTOP="KDE")
        return command, files, extra

    def _launch(self, command, extra):
        # A sway given SWAYSOCK takes that name when it is free: this one
        # makes its own, as a sway started at login does.
        env = {k: v for k, v in self.env.items() if k != "SWAYSOCK"}
        self.process = subprocess.Popen([part.format(run=self.run_dir) for part in command],
                                        env=dict(env, **extra), stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True, **as_user(self.user))
        socket = wait_until(self._socket, timeout=30, step=0.05)
        if not socket:
            raise CannotStart("%s did not start here: %s" % (self.name, self.log_text()[-2000:]))
        self.env["WAYLAND_DISPLAY"] = socket
        if self.name == "sway":
            # sway names its IPC socket after its pid.
            name = "sway-ipc.%d.%d.sock" % (os.getuid() if not self.user else pwd.getpwnam(self.user).pw_uid,
                                            self.process.pid)
            if not wait_until(lambda: os.path.exists(os.path.join(self.run_dir, name)), timeout=10):
                raise RuntimeError("sway made no IPC socket")
            self.env["SWAYSOCK"] = os.path.join(self.run_dir, name)
        # Ready once a client of its own is shown.
        probe = self.client("probe")
        self.close(probe)
        if self.xwayland:
            self.x_display = wait_until(self._xwayland_display, timeout=30)
            if not self.x_display:
                raise CannotStart("%s started no Xwayland: %s" % (self.name, self.log_text()[-2000:]))

    def _xwayland_display(self):
        """The display of the Xwayland the compositor runs (its command
        line names it), once it takes clients."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    words = f.read().split(b"\0")
                if os.path.basename(words[0]) != b"Xwayland" or os.getsid(int(pid)) != self.process.pid:
                    continue
            except OSError:
                continue
            display = next((w.decode() for w in words[1:] if w.startswith(b":")), None)
            if display and os.path.exists("/tmp/.X11-unix/X" + display[1:]):
                return display
        return None

    def restart(self):
        """Ends the compositor and its clients, and starts it again in the
        same runtime folder: the same socket name, a new process (and on
        sway a new IPC socket; the old one's name stays in SWAYSOCK of every
        program started before)."""
        name = self.env["WAYLAND_DISPLAY"]
        for process in reversed(self.clients):
            stop(process)
        self.clients = []
        stop(self.process, group=True)
        self.process = None
        # What a compositor killed in its tracks leaves behind.
        for leftover in (name, name + ".lock"):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(self.run_dir, leftover))
        command, _, extra = self._command()
        self._launch(command, extra)
        if self.env["WAYLAND_DISPLAY"] != name:
            raise RuntimeError("the restarted %s took the socket %s, not %s" % (self.name, self.env["WAYLAND_DISPLAY"],
                                                                                 name))

    def _socket(self):
        if self.process.poll() is not None:
            raise CannotStart("%s cannot run here: %s" % (self.name, self.log_text()[-2000:]))
        names = [n for n in os.listdir(self.run_dir)
                 if (n.startswith("wayland-") or n.startswith("tl-")) and not n.endswith(".lock")
                 and os.path.exists(os.path.join(self.run_dir, n + ".lock"))]
        return names[0] if names else None

    def socket_path(self):
        return os.path.join(self.run_dir, self.env["WAYLAND_DISPLAY"])

    def log_text(self):
        self.log.flush()
        with open(os.path.join(self.run_dir, "compositor.log"), errors="replace") as f:
            return f.read()

    def __exit__(self, *_):
        for process in reversed(self.clients):
            stop(process)
        self.clients = []
        if self.process:
            stop(self.process, group=True)
        if getattr(self, "log", None):
            self.log.close()
        return False

    # -- clients --------------------------------------------------------
    def start(self, *command, env=None, **kwargs):
        process = subprocess.Popen(command, env=env or self.env, **as_user(self.user), **kwargs)
        self.clients.append(process)
        return process

    def client(self, *titles, count=1, app_id="tl-test-client", run=None, env=None, timeout=30):
        """Starts our test client with a window per title (`count` of each),
        running `run` as its child if given; answers the process once the
        compositor has shown them."""
        extra = ["--run", run] if run else []
        process = self.start(self.client_program, "--count", str(count), "--app-id", app_id, *extra, *titles,
                             env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        if not select.select([process.stdout], [], [], timeout)[0] or process.stdout.readline() != b"ready\n":
            raise RuntimeError("the test client showed no window")
        return process

    def close(self, process):
        stop(process)
        self.clients.remove(process)

    def rexx(self, library_dir):
        """Runs REXX programs with the libraries built in library_dir, as
        the compositor's user."""
        if self.user:
            library_dir = shared_copy([os.path.join(library_dir, name) for name in os.listdir(library_dir)
                                       if name.lower().startswith("libtlfunc") and name.endswith(".so")])
        return Rexx(library_dir, user=self.user)

    # -- the compositor's own view ---------------------------------------
    def sway_tree(self):
        text = subprocess.run(["swaymsg", "-s", self.env["SWAYSOCK"], "-t", "get_tree", "-r"],
                              capture_output=True, text=True, timeout=10, **as_user(self.user)).stdout
        return json.loads(text)

    def sway_windows(self):
        """(title, pid, focused) of each window, in tree order."""
        found = []

        def walk(node):
            if node.get("pid"):
                found.append((node.get("name") or "", node["pid"], node.get("focused", False)))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.sway_tree())
        return found

    def sway_focused(self):
        return next((title for title, _, focused in self.sway_windows() if focused), None)

    def swaymsg(self, *command):
        subprocess.run(["swaymsg", "-s", self.env["SWAYSOCK"], *command], capture_output=True, timeout=10,
                       **as_user(self.user))

