"""The examples in examples/, run as the README says (regina with the
built library, from the source folder) in a tmux pane of 80 x 25, with the
keys a user would type; the window switcher on a private X desktop.

    examples_test.py LIBRARY_DIR
"""
import os
import re
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from processes import wait_until  # noqa: E402
from rig import REXX_SHELL, Tmux, work_folder  # noqa: E402
from x_desktop import Desktop  # noqa: E402

LIBRARY_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")


class Typing(Tmux):
    """A pane that goes on while keys are typed into it."""

    def start(self, command, folder=TOP, env=""):
        """Runs command in a fresh pane, from folder, with the built library
        and the variables of env ("NAME=value ..."); no desktop unless env
        names one."""
        self.runs += 1
        name = "k%d" % self.runs
        self("new-session", "-d", "-s", name, "-x", "80", "-y", "25",
             "cd %s; unset DISPLAY; LD_LIBRARY_PATH=%s %s %s; echo exit=$?; sleep 600" % (folder, LIBRARY_DIR, env, command))
        return name

    def type(self, name, text):
        self("send-keys", "-t", name, "-l", text)
        self("send-keys", "-t", name, "Enter")

    def press(self, name, *keys):
        """Types keys by their tmux names (C-d, C-c, Enter)."""
        self("send-keys", "-t", name, *keys)

    def screen(self, name, colours=False):
        return self("capture-pane", "-p", "-t", name, *(["-e"] if colours else []))

    def wait_for(self, name, text, timeout=60):
        shown = wait_until(lambda: text in self.screen(name), timeout=timeout)
        if not shown:
            raise AssertionError("%r never showed; the pane:\n%s" % (text, self.screen(name)))

    def stop(self, name):
        self("kill-session", "-t", name, check=False)


# Every example, and what shows while it waits for input (None: it reads
# none).
EXAMPLES = [
    ("hello.rex", None),
    ("menu.rex", "Your choice:"),
    ("cyrillic.rex", None),
    ("switcher.rex", "Number or part of a title"),
    ("tour.rex", None),
]


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = work_folder("tl-examples-")
        cls.tmux = Typing(cls.work, "tlfunc-examples")

    @classmethod
    def tearDownClass(cls):
        cls.tmux.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def session(self, command, **kwargs):
        name = self.tmux.start(command, **kwargs)
        self.addCleanup(self.tmux.stop, name)
        return name

    def test_hello_as_the_readme_shows_it(self):
        with open(os.path.join(TOP, "README.md")) as f:
            readme = f.read()
        with open(os.path.join(TOP, "examples", "hello.rex")) as f:
            program = f.read()
        shown = "".join("    " + line + "\n" if line else "\n" for line in program.splitlines())
        self.assertTrue(shown in readme, "README.md does not show examples/hello.rex as it is")
        self.assertIn("regina ./hello.rex", readme)
        pane = self.session(REXX_SHELL + " ./hello.rex", folder=os.path.join(TOP, "examples"))
        self.tmux.wait_for(pane, "exit=0")
        self.assertIn("Hello from TLFUNC 1", self.tmux.screen(pane))

    def test_hello_without_the_library_says_so(self):
        pane = self.session(REXX_SHELL + " ./hello.rex", folder=os.path.join(TOP, "examples"),
                            env="LD_LIBRARY_PATH=%s" % self.work)
        self.tmux.wait_for(pane, "exit=")
        shown = self.tmux.screen(pane)
        if "exit=0" in shown:
            self.skipTest("the package is installed on this machine")
        self.assertIn("TLFUNC cannot be loaded", shown)
        self.assertIn("exit=1", shown)

    def test_readme_gives_each_function_its_argument_rule(self):
        with open(os.path.join(TOP, "package", "function_list.h")) as f:
            rules = re.findall(r"X\(\d+, (\w+), \w+, (\w+), \w+\)", f.read())
        with open(os.path.join(TOP, "README.md")) as f:
            rows = [line for line in f.read().split("### Arguments")[1].split("###")[0].splitlines()
                    if line.startswith("| ") and not line.startswith("| Arguments")]
        heading = {"Any": "| Any number", "AtLeastOne": "| At least one",
                   "ExactlyOne": "| Exactly one", "ExactlyTwo": "| Exactly two"}
        self.assertEqual(len(rules), 34)
        for name, rule in rules:
            with self.subTest(name):
                mark = "`tlGetItem...`" if name.startswith("tlGetItem") else "`%s`" % name
                holding = [row for row in rows if mark in row]
                self.assertEqual(len(holding), 1)
                self.assertTrue(holding[0].startswith(heading[rule]), holding[0])

    def test_menu_reacts_to_each_choice(self):
        pane = self.session(REXX_SHELL + " examples/menu.rex")
        self.tmux.wait_for(pane, "Your choice:")
        shown = self.tmux.screen(pane)
        self.assertIn("╔" + "═" * 36 + "╗", shown)
        self.assertIn("║ 4 Quit", shown)
        self.assertIn("\x1b[44m", self.tmux.screen(pane, colours=True))   # blue box
        self.tmux.type(pane, "2")
        self.tmux.wait_for(pane, "The time is")
        self.tmux.type(pane, "1")
        self.tmux.wait_for(pane, "Colour scheme 2 of 4.")
        self.assertIn("\x1b[42m", self.tmux.screen(pane, colours=True))   # now green
        self.tmux.type(pane, "x")
        self.tmux.wait_for(pane, 'There is no choice "X".')
        self.tmux.type(pane, "3")
        self.tmux.wait_for(pane, "Beep!")
        self.tmux.type(pane, "q")
        self.tmux.wait_for(pane, "exit=0")
        self.assertIn("Goodbye.", self.tmux.screen(pane))
        self.assertNotIn("Main menu", self.tmux.screen(pane))

    def test_every_example_is_in_the_table(self):
        self.assertEqual(sorted(n for n, _ in EXAMPLES),
                         sorted(n for n in os.listdir(os.path.join(TOP, "examples")) if n.endswith(".rex")))

    def test_each_example_ends_at_the_end_of_its_input(self):
        # Ctrl-D typed at the prompt (or while it runs), and a standard input
        # that is at its end from the start. menu.rex used to spin for ever.
        for example, prompt in EXAMPLES:
            with self.subTest(example):
                pane = self.session("regina examples/" + example)
                if prompt:
                    self.tmux.wait_for(pane, prompt)
                self.tmux.press(pane, "C-d")
                self.tmux.wait_for(pane, "exit=0", timeout=20)
                self.assertNotIn("Error", self.tmux.screen(pane))
                pane = self.session("regina examples/%s < /dev/null" % example)
                self.tmux.wait_for(pane, "exit=0", timeout=20)

    def test_programs_that_wait_for_input_end_on_ctrl_c(self):
        for example, prompt in EXAMPLES:
            if not prompt:
                continue
            with self.subTest(example):
                pane = self.session("regina examples/" + example)
                self.tmux.wait_for(pane, prompt)
                # Regina acts on Ctrl-C at a prompt once Enter is pressed.
                self.tmux.press(pane, "C-c")
                self.tmux.press(pane, "Enter")
                self.tmux.wait_for(pane, "exit=130", timeout=20)
                shown = self.tmux.screen(pane)
                self.assertIn("Interrupted.", shown)
                self.assertNotIn("Error 4", shown)
                self.assertNotIn(prompt, shown)

    def test_cyrillic_screen(self):
        pane = self.session(REXX_SHELL + " examples/cyrillic.rex")
        self.tmux.wait_for(pane, "exit=0")
        shown = self.tmux.screen(pane)
        for text in ("│              Кириллица в кодовой странице 866              │",
                     "│ Съешь же ещё этих мягких французских булок,",
                     " ".join("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"),
                     " ".join("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")):
            self.assertIn(text, shown)

    def test_tour(self):
        pane = self.session(REXX_SHELL + " examples/tour.rex")
        self.tmux.wait_for(pane, "exit=0")
        shown = self.tmux.screen(pane)
        for text in (" TLFUNC version 1", "║ Colours:", "XXXXXXXXXXXXXXXX", "Windows on the desktop: 0", "Done."):
            self.assertIn(text, shown)

    def test_switcher_lists_searches_and_switches(self):
        with Desktop() as desktop:
            _, (alpha,) = desktop.client("Alpha notes")
            _, (beta,) = desktop.client("Beta Привет")
            listed = desktop.client_list()
            pane = self.session(REXX_SHELL + " examples/switcher.rex", env="DISPLAY=%s" % desktop.display)
            self.tmux.wait_for(pane, "Number or part of a title")
            shown = self.tmux.screen(pane)
            self.assertIn("  %d  Alpha notes" % (listed.index(alpha) + 1), shown)
            self.assertIn("  %d  Beta Привет" % (listed.index(beta) + 1), shown)

            self.tmux.type(pane, "пРИВЕТ")             # by title, in another case
            self.tmux.wait_for(pane, "Switched to: Beta Привет")
            self.assertTrue(wait_until(lambda: desktop.active_window() == beta))

            self.tmux.type(pane, str(listed.index(alpha) + 1))   # by number
            self.tmux.wait_for(pane, "Switched to: Alpha notes")
            self.assertTrue(wait_until(lambda: desktop.active_window() == alpha))

            self.tmux.type(pane, "nowhere")
            self.tmux.wait_for(pane, 'No window matches "nowhere".')
            self.assertEqual(desktop.active_window(), alpha)

            self.tmux.type(pane, "")
            self.tmux.wait_for(pane, "exit=0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
