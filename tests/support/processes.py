"""Waiting for what a test waits on, ending the processes it started, and
running a program as another user: what every test folder's helpers need."""
import os
import signal
import subprocess
import time


def wait_until(predicate, timeout=10.0, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def stop(process, group=False):
    """Ends `process`, and with `group` every process of the group it leads
    (a manager run under dbus-run-session leaves its bus and helpers)."""
    def signal_it(number):
        try:
            if group:
                os.killpg(process.pid, number)
            else:
                process.send_signal(number)
        except ProcessLookupError:
            pass
    if process and (process.poll() is None or group):
        signal_it(signal.SIGCONT)  # a test may have stopped it
        signal_it(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            signal_it(signal.SIGKILL)
            process.wait()
        if group:
            signal_it(signal.SIGKILL)  # what the leader left behind
    for stream in (process.stdin, process.stdout, process.stderr) if process else ():
        if stream:
            stream.close()


def as_user(user):
    """The arguments of subprocess that run a program as `user` (when not
    None) with only that user's own group."""
    if not user:
        return {}
    import pwd
    return {"user": user, "group": pwd.getpwnam(user).pw_gid, "extra_groups": []}
