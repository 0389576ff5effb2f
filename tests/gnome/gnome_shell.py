"""GNOME Shell run headless for tests and benchmarks, with the package's
extension, as a user logging in would have it:

    gnome-shell --headless --wayland --virtual-monitor 1280x800

as a plain user (the test user when run as root, as CI does), with an
XDG_RUNTIME_DIR of its own, a private session bus, GSettings in memory with
an override that enables the extensions, the extensions under
$XDG_DATA_HOME, and, where /run/systemd/seats exists (the shell then asks
logind), an empty stand-in system bus.

The shell starts Xwayland on the first free X display number; run as root,
a test first moves itself into network and mount namespaces of its own
(own_namespace), with /tmp/.X11-unix private to it, so that its X server
and those of tests running beside it cannot meet.

Besides the package's extension the shell runs the tests' rig extension,
which puts it in unsafe mode: then org.gnome.Shell.Eval answers, and the
tests ask the shell itself which window has the focus, and minimise and
move windows.

Used as a context manager; everything stops on every way out, a signal
from ctest's timeout included.
"""
import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from compositor import CannotStart, private_run_dir, shared_copy, started_or_skipped  # noqa: E402
from processes import as_user, stop, wait_until  # noqa: E402
from skip import skip  # noqa: E402

UUID = "switch-list@tlfunc"
RIG_UUID = "test-rig@tlfunc-tests"
BUS_NAME = "org.tlfunc.SwitchList"
SHELL_NAME = "org.gnome.Shell"
NAMESPACE_MARK = "TLFUNC_GNOME_NAMESPACE"
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def own_namespace():
    """Run as root: re-runs this program in network and mount namespaces of
    its own, with a private /tmp/.X11-unix, and answers (in the new run)
    once that folder is mounted. Elsewhere, or where namespaces cannot be
    made, answers at once."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return
    if os.environ.get(NAMESPACE_MARK) == "1":
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"], check=True)
        return
    if subprocess.run(["unshare", "--net", "--mount", "true"], capture_output=True).returncode != 0:
        print("note: no namespace of its own here: Xwayland takes the first free X display")
        return
    os.environ[NAMESPACE_MARK] = "1"
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    os.execvp("unshare", ["unshare", "--net", "--mount", "--propagation", "private", "--",
                          sys.executable] + sys.argv)


def shell_major():
    """The major version of the gnome-shell installed, or None."""
    if not shutil.which("gnome-shell"):
        return None
    text = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout
    found = re.search(r"GNOME Shell (\d+)", text)
    return int(found.group(1)) if found else None


def extension_form():
    """The form of extension the installed shell loads."""
    major = shell_major()
    return "imports" if major is not None and major < 45 else "modules"


def gvariant_text(printed):
    """The one string of a printed GVariant tuple such as (true, 'text')."""
    found = re.match(r"^\((true|false), (['\"])(.*)\2\)\s*$", printed, re.S)
    if not found:
        raise RuntimeError("not an answer of Eval: " + printed)
    return found.group(1) == "true", re.sub(r"\\(.)", r"\1", found.group(3))


class GnomeShell:
    def __init__(self, extensions, enabled=(UUID, RIG_UUID), size="1280x800"):
        """extensions: the folders that hold each extension's UUID folder in
        the form this shell loads; enabled: the UUIDs turned on."""
        self.extensions = list(extensions)
        self.enabled = list(enabled)
        self.size = size
        self.process = None
        self.buses = []
        self.clients = []

    def __enter__(self):
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        if not shutil.which("gnome-shell"):
            skip("gnome-shell is not installed")
        for program in ("dbus-daemon", "gdbus", "glib-compile-schemas"):
            if not shutil.which(program):
                skip(program + " is not installed")
        def start():
            self._prepare()
            self.start_shell()
        return started_or_skipped(self, start)

    def _prepare(self):
        self.user, self.run_dir = private_run_dir("tl-gnome-run-")
        data = os.path.join(self.run_dir, "data")
        for folder in self.extensions:
            shutil.copytree(folder, os.path.join(data, "gnome-shell", "extensions"), dirs_exist_ok=True)
        schemas = self._schemas()
        if self.user:
            entry = pwd.getpwnam(self.user)
            for root, folders, files in os.walk(self.run_dir):
                for name in [root] + [os.path.join(root, n) for n in folders + files]:
                    os.lchown(name, entry.pw_uid, entry.pw_gid)
        base = {k: v for k, v in os.environ.items() if k in ("PATH", "TERM")}
        self.env = dict(base, HOME=self.run_dir, XDG_RUNTIME_DIR=self.run_dir, XDG_CONFIG_HOME=self.run_dir,
                        XDG_CACHE_HOME=self.run_dir, XDG_DATA_HOME=data, LANG="C.UTF-8",
                        GSETTINGS_BACKEND="memory", GSETTINGS_SCHEMA_DIR=schemas, XDG_SESSION_TYPE="wayland",
                        NO_AT_BRIDGE="1", GIO_USE_VFS="local")
        self.log = open(os.path.join(self.run_dir, "shell.log"), "w")
        if os.path.isdir("/run/systemd/seats"):
            path = os.path.join(self.run_dir, "system_bus")
            config = os.path.join(self.run_dir, "system.conf")
            with open(config, "w") as out:
                out.write(SYSTEM_BUS_CONFIG.format(path=path))
            self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._bus(["--config-file=" + config], path)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus(["--session"], os.path.join(self.run_dir, "bus"))

    def _schemas(self):
        """The system's schemas compiled with an override that enables the
        extensions, and keeps the welcome tour from showing."""
        folder = os.path.join(self.run_dir, "schemas")
        os.makedirs(folder)
        source = "/usr/share/glib-2.0/schemas"
        for name in os.listdir(source):
            if name.endswith((".xml", ".override")):
                shutil.copy(os.path.join(source, name), folder)
        with open(os.path.join(folder, "zz-tlfunc-tests.gschema.override"), "w") as out:
            out.write("[org.gnome.shell]\nenabled-extensions=%s\nwelcome-dialog-last-shown-version='999'\n"
                      % json.dumps(self.enabled).replace('"', "'"))
        subprocess.run(["glib-compile-schemas", folder], check=True, capture_output=True)
        return folder

    def _bus(self, arguments, path):
        """A dbus-daemon of the user's own at `path`; answers its address."""
        address = "unix:path=" + path
        process = subprocess.Popen(["dbus-daemon", "--nofork", "--nosyslog", "--address=" + address] + arguments,
                                   env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                   start_new_session=True, **as_user(self.user))
        self.buses.append(process)
        if not wait_until(lambda: os.path.exists(path) or process.poll() is not None, timeout=20) \
                or process.poll() is not None:
            raise CannotStart("dbus-daemon did not start: " + self.log_text()[-2000:])
        return address

    # -- the shell ---------------------------------------------------------
    def start_shell(self, ready=None):
        """Starts the shell; answers once it is on the bus and, when the
        extension is enabled, the extension's name has an owner."""
        self.wayland_name = "tl-gnome"
        command = ["gnome-shell", "--headless", "--wayland", "--virtual-monitor", self.size,
                   "--wayland-display", self.wayland_name]
        self.process = subprocess.Popen(command, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True, **as_user(self.user))
        wanted = ready or (BUS_NAME if UUID in self.enabled else SHELL_NAME)

        def up():
            if self.process.poll() is not None:
                raise CannotStart("gnome-shell cannot run here: " + self.log_text()[-3000:])
            return self.has_owner(wanted) and (RIG_UUID not in self.enabled or self.answers())
        if not wait_until(up, timeout=90, step=0.1):
            raise CannotStart("gnome-shell did not come up within 90 s: " + self.log_text()[-3000:])
        self.env["WAYLAND_DISPLAY"] = os.path.join(self.run_dir, self.wayland_name)
        # Xwayland's display and the cookie it wants, as the shell has them.
        for name in ("DISPLAY", "XAUTHORITY"):
            value = self.eval("GLib.getenv('%s')" % name) if RIG_UUID in self.enabled else None
            if value:
                self.env[name] = value
            else:
                self.env.pop(name, None)

    def stop_shell(self):
        stop(self.process)
        self.process = None

    def log_text(self):
        self.log.flush()
        with open(os.path.join(self.run_dir, "shell.log"), errors="replace") as f:
            return f.read()

    def __exit__(self, *_):
        for process in reversed(self.clients):
            stop(process)
        self.clients = []
        if self.process:
            stop(self.process, group=True)
        for bus in self.buses:
            stop(bus, group=True)
        self.buses = []
        if getattr(self, "log", None):
            self.log.close()
        return False

    # -- asking the shell ---------------------------------------------------
    def gdbus(self, *arguments, timeout=20):
        return subprocess.run(["gdbus", "call", "--session"] + list(arguments), env=self.env,
                              capture_output=True, text=True, timeout=timeout, **as_user(self.user))

    def has_owner(self, name):
        answer = self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                            "--method", "org.freedesktop.DBus.NameHasOwner", name)
        return answer.stdout.strip() == "(true,)"

    def eval(self, code):
        """What the JavaScript expression `code` gives inside the shell
        (through JSON); raises where it throws."""
        answer = self.gdbus("--dest", SHELL_NAME, "--object-path", "/org/gnome/Shell",
                            "--method", "org.gnome.Shell.Eval", code)
        if answer.returncode != 0:
            raise RuntimeError("Eval: " + answer.stderr)
        ok, text = gvariant_text(answer.stdout)
        if not ok:
            raise RuntimeError("Eval of %s: %s" % (code, text))
        return json.loads(text) if text else None

    WINDOWS = ("global.display.list_all_windows().filter(w => !w.is_override_redirect())"
               ".sort((a, b) => a.get_stable_sequence() - b.get_stable_sequence())")

    def windows(self):
        """The shell's own view: title, pid, focus, minimised and workspace
        of each window, oldest first."""
        return self.eval(self.WINDOWS + ".map(w => ({title: w.get_title(), pid: w.get_pid(),"
                         " focus: w.has_focus(), minimized: w.minimized, workspace: w.get_workspace().index(),"
                         " x11: w.get_client_type() == 1}))")

    def focused(self):
        """The title of the window that has the focus, as the shell says."""
        return self.eval("global.display.focus_window ? global.display.focus_window.get_title() : null")

    def on_window(self, title, action):
        """Runs `action` (a JavaScript expression of w) on the window titled
        `title`."""
        return self.eval(self.WINDOWS + ".filter(w => w.get_title() == %s).map(w => %s)"
                         % (json.dumps(title), action))

    def answers(self):
        """Whether Eval answers yet: the shell may take its names on the
        bus before it exports its objects."""
        try:
            return self.eval("1") == 1
        except RuntimeError:
            return False

    def overview_visible(self):
        return self.eval("Main.overview.visible")

    # -- clients -------------------------------------------------------------
    def start(self, *command, env=None, **kwargs):
        process = subprocess.Popen(command, env=env or self.env, start_new_session=True,
                                   **as_user(self.user), **kwargs)
        self.clients.append(process)
        return process

    def client(self, *titles, count=1):
        """Starts the Wayland plugin's test client (WAYLAND_CLIENT) with a
        window per title, `count` of each; answers the process once the
        shell has shown them."""
        program = os.environ["WAYLAND_CLIENT"]
        if self.user:
            program = os.path.join(shared_copy([program]), os.path.basename(program))
        process = self.start(program, "--count", str(count), *titles,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        if not select.select([process.stdout], [], [], 60)[0] or process.stdout.readline() != b"ready\n":
            raise RuntimeError("the test client showed no window")
        return process

    def close(self, process):
        stop(process)
        if process in self.clients:
            self.clients.remove(process)

    def shown(self, title, timeout=30):
        return wait_until(lambda: title in [w["title"] for w in self.windows()], timeout=timeout, step=0.1)

    def rexx(self, library_dir):
        """Runs REXX programs with the libraries built in library_dir, as
        the shell's user."""
        from rig import Rexx
        if self.user:
            library_dir = shared_copy([os.path.join(library_dir, name) for name in os.listdir(library_dir)
                                       if name.lower().startswith("libtlfunc") and name.endswith(".so")])
        return Rexx(library_dir, user=self.user)
