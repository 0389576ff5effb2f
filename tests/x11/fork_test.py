"""A threaded program that forks while another of its threads makes window
list calls (tests/support/fork_host.c), on a private Xvfb with openbox:
every child's calls answer the list within the bound, and the parent's go
on answering it.

    fork_test.py FORK_HOST LIBRARY_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fork_host import run_fork_host  # noqa: E402
from x_desktop import Desktop  # noqa: E402

FORK_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "fork_host"
LIBRARY_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")


class ForkMidCall(unittest.TestCase):
    def test_every_child_answers_as_the_parent_does(self):
        with Desktop() as desktop:
            desktop.client("Forked", "Twice")
            run_fork_host(self, FORK_HOST, LIBRARY_DIR, desktop.env, len(desktop.client_list()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
