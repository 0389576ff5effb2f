"""The tone check of beep_test.sh on made-up captures: a tone is told from a
wrong one, and a busy machine's gap in a real-time recording is not taken
for a wrong frequency."""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tone_check import check  # noqa: E402

RATE = 44100


def tone(hertz, ms, phase=0.0):
    return [int(16000 * math.sin(phase + 2 * math.pi * hertz * i / RATE)) for i in range(RATE * ms // 1000)]


def silence(ms):
    return [0] * (RATE * ms // 1000)


# name, capture, hertz, length, whether it is the tone
CASES = [
    ("whole tone", tone(440, 500), 440, "500", True),
    ("whole tone in a recording", silence(200) + tone(440, 500) + silence(300), 440, "~500", True),
    ("a gap of 30 ms in the middle", silence(100) + tone(440, 250) + silence(30) + tone(440, 250, 1.0)
     + silence(100), 440, "~500", True),
    ("cut short", silence(100) + tone(440, 1000) + silence(100), 440, "<2500", True),
    ("a wrong tone", tone(450, 500), 440, "500", False),
    ("a wrong tone in a recording", silence(100) + tone(446, 500), 440, "~500", False),
    ("too long", silence(100) + tone(440, 700) + silence(100), 440, "~500", False),
    ("not cut short", tone(440, 2600), 440, "<2500", False),
    ("silence", silence(500), 440, "~500", False),
]


class ToneCheck(unittest.TestCase):
    def test_cases(self):
        for name, samples, hertz, length, wanted in CASES:
            with self.subTest(name):
                ok, said = check(samples, RATE, hertz, length)
                self.assertEqual(ok, wanted, said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
