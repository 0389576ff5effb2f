"""REXX programs run by Regina with the built library under each window
manager the package is tried with, on a private Xvfb display with real
clients (xterm, xclock, xeyes, xmessage): a change read back at once, a
jump to a program, a switch to a program on another desktop, minimised or
not, checked against xprop.

    rexx_window_manager_test.py LIBRARY_DIR MANAGER
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import wait_until  # noqa: E402
from rig import Rexx  # noqa: E402
from x_desktop import Desktop  # noqa: E402

LIBRARY_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
MANAGER = sys.argv.pop(1) if len(sys.argv) > 1 else "openbox"

ALL = {"visibility", "jump", "other desktop", "restore"}
# What each manager carries out. i3 ignores the skip-taskbar state and
# keeps no desktops that a window can be sent to or minimised on.
SUPPORTS = {
    "openbox": ALL,
    "fluxbox": ALL,
    "icewm": ALL,
    "xfwm4": ALL,
    "i3": {"jump"},
    "mutter": ALL,
}


def cardinal(text):
    found = re.search(r"= (\d+)", text)
    return int(found.group(1)) if found else None


class UnderAWindowManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(MANAGER).__enter__()
        cls.rexx = Rexx(LIBRARY_DIR)
        d = cls.desktop
        cls.windows = {}
        for name, command in (("xterm", ["xterm", "-T", "the xterm"]), ("xclock", ["xclock"]),
                              ("xeyes", ["xeyes"]), ("xmessage", ["xmessage", "-title", "the message", "hello"])):
            before = set(d.client_list())
            d.start(*command, stdout=open(os.devnull, "w"), stderr=open(os.devnull, "w"))
            window = wait_until(lambda: next((w for w in d.client_list() if w not in before), None), timeout=20)
            if not window:
                raise RuntimeError(name + " was not listed")
            cls.windows[name] = window

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def supported(self, feature):
        return feature in SUPPORTS[MANAGER]

    def say(self, body):
        status, out, err = self.rexx.run(body, self.desktop.env)
        self.assertEqual(status, 0, err)
        return out.decode().split()

    def current_desktop(self):
        return cardinal(self.desktop.xprop_root("_NET_CURRENT_DESKTOP"))

    def show_desktop(self, number):
        self.desktop.run("wmctrl", "-s", str(number))
        self.assertTrue(wait_until(lambda: self.current_desktop() == number))

    def send_away(self, window):
        """Puts the window on desktop 1 while desktop 0 is shown."""
        self.show_desktop(0)
        self.desktop.run("wmctrl", "-i", "-r", str(window), "-t", "1")
        self.assertTrue(wait_until(lambda: cardinal(self.desktop.xprop(window, "_NET_WM_DESKTOP")) == 1))
        self.assertEqual(self.current_desktop(), 0)

    def assert_landed_on(self, window, desktop_number):
        """The user sees the window: active, on its own desktop, shown."""
        d = self.desktop
        self.assertTrue(wait_until(lambda: d.active_window() == window, timeout=20), d.xprop_root("_NET_ACTIVE_WINDOW"))
        self.assertEqual(self.current_desktop(), desktop_number)
        self.assertEqual(cardinal(d.xprop(window, "_NET_WM_DESKTOP")), desktop_number)
        # Shown, as the server has it: fluxbox may leave a restored window
        # marked _NET_WM_STATE_HIDDEN.
        self.assertIn("IsViewable", d.run("xwininfo", "-id", str(window)).stdout.decode())

    def test_visibility_reads_back_at_once(self):
        # A manager that ignores the request leaves the entry visible.
        expected = ["1", "4"] if self.supported("visibility") else ["4", "4"]
        for name in ("xclock", "xeyes"):
            h = str(self.windows[name])
            lines = self.say("h = %s; call tlSetItemuchVisibility h, 1; say tlGetItemuchVisibility(h)\n"
                             "call tlSetItemuchVisibility h, 4; say tlGetItemuchVisibility(h)" % h)
            self.assertEqual(lines, expected, name)

    # xclock and xeyes take no keyboard focus, so no manager makes them the
    # active window: switching is shown with xterm and xmessage.
    def test_jump_to_a_program(self):
        for name in ("xmessage", "xterm"):
            window = self.windows[name]
            self.say("call tlSwitchToProgram %d" % window)
            self.assertTrue(wait_until(lambda: self.desktop.active_window() == window, timeout=20), name)

    def test_switch_to_a_program_on_another_desktop(self):
        if not self.supported("other desktop"):
            self.skipTest(MANAGER + " has no desktop to send a window to")
        window = self.windows["xmessage"]
        self.send_away(window)
        self.say("call tlSwitchToProgram %d" % window)
        self.assert_landed_on(window, 1)

    def test_switch_restores_a_program_minimised_on_another_desktop(self):
        if not self.supported("restore"):
            self.skipTest(MANAGER + " does not minimise")
        window = self.windows["xterm"]
        self.desktop.run("xdotool", "windowminimize", str(window))
        self.assertTrue(wait_until(lambda: "HIDDEN" in self.desktop.wm_state(window)))
        self.send_away(window)
        self.say("call tlSwitchToProgram %d" % window)
        self.assert_landed_on(window, 1)
        self.show_desktop(0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
