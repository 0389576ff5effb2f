#!/usr/bin/env python3
"""Checks a captured tone: 16-bit little-endian mono samples at RATE.

usage: tone_check.py FILE RATE HERTZ MILLISECONDS
The length is the sample count; the frequency is timed between the first and
the last upward zero crossing, so the fades at the ends do not matter."""
import array
import sys


def upward_crossings(samples):
    """Fractional sample positions where the signal rises through zero. A
    zero that the signal does not rise past (the last sample of the fade out)
    is no crossing."""
    found = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b and (b > 0 or (i + 1 < len(samples) and samples[i + 1] > 0)):
            found.append(i - 1 + (-a) / (b - a))
    return found


def main():
    path, rate, hertz, milliseconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    length_ms = 1000.0 * len(samples) / rate
    crossings = upward_crossings(samples)
    measured = (len(crossings) - 1) * rate / (crossings[-1] - crossings[0]) if len(crossings) > 1 else 0.0
    print(f"{path}: {len(samples)} samples, {length_ms:.1f} ms, {measured:.2f} Hz")
    ok = abs(length_ms - milliseconds) <= 0.02 * milliseconds + 2 and abs(measured - hertz) <= 0.005 * hertz
    if not ok:
        print(f"expected {hertz} Hz for {milliseconds} ms")
    sys.exit(0 if ok else 1)


main()
