"""Runs fork_host.c, a threaded program of its own that forks while another
of its threads makes window list calls, and checks what it reports: each
child found the package usable, its calls answered the list within the
bound over a connection of its own, and the parent's calls went on
answering the same list."""
import os
import subprocess

from processes import as_user

# A child's three rounds of calls, each call bounded by 3 s: the check is
# that a child's call ends at all (it hung before), with room for a busy
# two-core machine, not a measurement.
CHILD_BOUND = 6.0
FORKS = 8


def run_fork_host(case, host, library_dir, env, count, user=None):
    """Runs `host` with the library of `library_dir` in `env` (as `user`),
    and checks with the test case `case` that every child and the parent
    answered a list of `count` windows."""
    env = dict(env, LD_LIBRARY_PATH=library_dir)
    done = subprocess.run([host, os.path.join(library_dir, "libtlfunc.so"), str(FORKS)], env=env,
                          capture_output=True, timeout=FORKS * 15 + 30, **as_user(user))
    case.assertEqual(done.returncode, 0, done.stderr)
    lines = done.stdout.decode("cp866").splitlines()
    children = [line.split() for line in lines if line.startswith("child")]
    case.assertEqual(len(children), FORKS, lines)
    for child in children:
        case.assertNotEqual(child, ["child", "hung"], lines)
        case.assertEqual(len(child), 4, lines)  # an entry without a title: a wrong answer
        _, size, title, slowest = child
        case.assertEqual(size, str(count), lines)
        case.assertLess(float(slowest), CHILD_BOUND, lines)
    parent = lines[-1].split()
    case.assertEqual(parent[0], "parent", lines)
    case.assertGreater(int(parent[1]), 0)
    case.assertEqual(parent[2:], [str(count)], lines)  # no call of the parent's went wrong either
    case.assertEqual(done.stderr, b"")
