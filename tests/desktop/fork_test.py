"""A threaded program that forks while another of its threads makes window
list calls (fork_host.c), on a private Xvfb with openbox: each child finds
the package usable, its calls answer the list within the bound over a
connection of its own, and the parent's calls go on answering the same list.
The Wayland tests run the same program on each compositor (run_fork_host).

    fork_test.py FORK_HOST LIBRARY_DIR
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, as_user  # noqa: E402

# A child's three rounds of calls, each call bounded by 3 s: here on a
# desktop that answers, room only for a loaded machine's scheduling.
CHILD_BOUND = 3.0 + 0.25
FORKS = 8


def run_fork_host(case, host, library_dir, env, count, user=None):
    """Runs `host` with the library of `library_dir` in `env` (as `user`),
    and checks that every child and the parent answered a list of `count`
    windows."""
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
        case.assertTrue(title, lines)
        case.assertLess(float(slowest), CHILD_BOUND, lines)
    parent = lines[-1].split()
    case.assertEqual(parent[0], "parent", lines)
    case.assertGreater(int(parent[1]), 0)
    case.assertEqual(parent[2:], [str(count)], lines)  # no call of the parent's went wrong either
    case.assertEqual(done.stderr, b"")


class ForkMidCall(unittest.TestCase):
    def test_every_child_answers_as_the_parent_does(self):
        with Desktop() as desktop:
            desktop.client("Forked", "Twice")
            run_fork_host(self, FORK_HOST, LIBRARY_DIR, desktop.env, len(desktop.client_list()))


if __name__ == "__main__":
    FORK_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "fork_host"
    LIBRARY_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")
    unittest.main(verbosity=2)
