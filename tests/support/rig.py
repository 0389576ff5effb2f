"""What the Python tests and benchmarks share: the interpreter that runs
the REXX programs, the REXX prelude that loads the package, a runner of
programs with the built library, and a private tmux server whose panes run
commands and report what the user sees."""
import atexit
import os
import select
import shlex
import shutil
import subprocess
import tempfile
import time

from processes import as_user

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "prelude.rex")) as _f:
    PRELUDE = _f.read()


def _interpreter():
    """The command that runs a REXX program, from TLFUNC_TEST_REXX (regina,
    the default, or oorexx with OOREXX_HOME): ooRexx through
    tests/support/rexx, with the choice kept in the command itself, so that
    a test that builds an environment of its own cannot lose it."""
    name = os.environ.get("TLFUNC_TEST_REXX", "regina")
    if name == "regina":
        return ["regina"]
    if name != "oorexx" or not os.environ.get("OOREXX_HOME"):
        raise SystemExit("TLFUNC_TEST_REXX is regina, or oorexx with OOREXX_HOME set")
    return ["env", "TLFUNC_TEST_REXX=oorexx", "OOREXX_HOME=" + os.environ["OOREXX_HOME"],
            os.path.join(HERE, "rexx")]


# REXX + [program, ...] for subprocess; REXX_SHELL for a shell command line.
REXX = _interpreter()
REXX_SHELL = " ".join(shlex.quote(word) for word in REXX)


class Pane:
    """What a finished pane showed: the screen (with SGR sequences), the
    cursor (row, column), the bytes it received if asked, and its folder."""

    def __init__(self, folder, text, cursor, received):
        self.folder, self.text, self.cursor, self.received = folder, text, cursor, received


class Tmux:
    """A tmux server of its own (socket named after the process), one fresh
    pane per run."""

    def __init__(self, work, name, terminal="tmux-256color"):
        self.work = work
        self.socket = "%s-%d" % (name, os.getpid())
        self.conf = os.path.join(work, "tmux.conf")
        self.runs = 0
        with open(self.conf, "w") as f:
            f.write("set -g default-terminal %s\nset -g status off\n"
                    "set -g history-limit 0\nset -s exit-empty off\n" % terminal)

    def __call__(self, *args, check=True, timeout=60):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", self.conf] + list(args),
                              capture_output=True, text=True, check=check, timeout=timeout).stdout

    def run(self, command, cols=80, rows=25, record=False, timeout=240):
        """Runs a shell command in a fresh pane of cols x rows, from a folder
        of its own, and answers the Pane once the command has ended. The pane
        is held open after the command, so the screen can be read."""
        self.runs += 1
        name = "r%d" % self.runs
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        log = os.path.join(folder, "received")
        self("new-session", "-d", "-s", name, "-x", str(cols), "-y", str(rows),
             "cd %s; while [ ! -e go ]; do sleep 0.02; done; %s; echo $? > done; sleep 600"
             % (folder, command))
        if record:
            self("pipe-pane", "-o", "-t", name, "cat > %s" % log)
        open(os.path.join(folder, "go"), "w").close()
        deadline = time.time() + timeout
        while not os.path.exists(os.path.join(folder, "done")) and time.time() < deadline:
            time.sleep(0.02)
        time.sleep(0.1)
        text = self("capture-pane", "-p", "-e", "-N", "-t", name)
        x, y = self("display-message", "-p", "-t", name, "#{cursor_x} #{cursor_y}").split()
        self("kill-session", "-t", name, check=False)
        received = b""
        if record and os.path.exists(log):
            with open(log, "rb") as f:
                received = f.read()
        return Pane(folder, text, (int(y), int(x)), received)

    def close(self):
        self("kill-server", check=False)


def work_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def report(failures):
    """Prints each failure and the count; answers the exit status."""
    for f in failures:
        print("FAIL", f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


class Rexx:
    """Runs REXX programs with the built library, on a given display; as
    `user` where given (the programs are then readable by everyone)."""

    PRELUDE = PRELUDE.encode()

    def __init__(self, library_dir, user=None):
        self.library_dir = os.path.abspath(library_dir)
        self.user = user
        self.folder = tempfile.mkdtemp(prefix="tl-desktop-")
        if user:
            os.chmod(self.folder, 0o755)
        atexit.register(shutil.rmtree, self.folder, ignore_errors=True)

    def env(self, base):
        env = dict(base)
        env["LD_LIBRARY_PATH"] = self.library_dir + ":" + env.get("LD_LIBRARY_PATH", "")
        return env

    def write(self, body):
        """The program file: the prelude, then `body` (bytes in CP866, or ASCII str)."""
        if isinstance(body, str):
            body = body.encode("cp866")
        fd, path = tempfile.mkstemp(suffix=".rex", dir=self.folder)
        with os.fdopen(fd, "wb") as out:
            out.write(self.PRELUDE + body + b"\n")
        if self.user:
            os.chmod(path, 0o644)
        return path

    def run(self, body, env, timeout=30, extra_env=None):
        """Answers (exit status, stdout bytes, stderr bytes)."""
        path = self.write(body)
        run_env = self.env(env)
        run_env.update(extra_env or {})
        done = subprocess.run(REXX + [path], env=run_env, capture_output=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, **as_user(self.user))
        return done.returncode, done.stdout, done.stderr


def read_while_running(pipe, wanted, timeout=5):
    """What has come through the pipe once it matches `wanted`, or after
    `timeout` seconds, without waiting for the writer to end."""
    got, end = b"", time.monotonic() + timeout
    while not wanted.search(got) and time.monotonic() < end:
        if select.select([pipe], [], [], 0.05)[0]:
            piece = os.read(pipe.fileno(), 4096)
            if not piece:
                break
            got += piece
    return got


class Stopped:
    """A waiting process sent a signal once its standard error matched
    `wanted`: what it had written there by then (`early`), whether it was
    still running then, and, once the signal has ended it, its `status`,
    `out` and the `rest` of standard error. Not ended within `timeout`
    seconds: killed, and `status` is None."""

    def __init__(self, process, wanted, signal_number, timeout=10):
        self.early = read_while_running(process.stderr, wanted)
        self.was_running = process.poll() is None
        process.send_signal(signal_number)
        try:
            self.out, self.rest = process.communicate(timeout=timeout)
            self.status = process.returncode
        except subprocess.TimeoutExpired:
            process.kill()
            self.out, self.rest = process.communicate()
            self.status = None
