#!/usr/bin/env python3
"""Checks a captured tone: 16-bit little-endian mono samples at RATE.

usage: tone_check.py FILE RATE HERTZ LENGTH
LENGTH is the tone's length in milliseconds: N for a capture that holds only
the tone (its sample count), ~N for a recording with silence around the tone
(the milliseconds that hold an audible sample), <N for such a recording whose
tone was cut short. The frequency is timed over the tone's whole cycles, each
from one upward zero crossing to the next, so neither the fades at the ends
nor a gap in the middle (a real-time device that a busy machine held up for
a moment) matters."""
import array
import sys

AUDIBLE = 327  # 1% of full scale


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


def sounding_ms(samples, rate):
    """Milliseconds of the recording that hold an audible sample."""
    block = rate // 1000
    return float(sum(1 for at in range(0, len(samples), block)
                     if max(map(abs, samples[at:at + block])) >= AUDIBLE))


def length_ok(length, samples, rate):
    if length.startswith("~"):
        wanted = float(length[1:])
        # A real-time device may lose a moment to a busy machine.
        return abs(sounding_ms(samples, rate) - wanted) <= 0.1 * wanted + 20
    if length.startswith("<"):
        return sounding_ms(samples, rate) < float(length[1:])
    wanted = float(length)
    return abs(1000.0 * len(samples) / rate - wanted) <= 0.02 * wanted + 2


def frequency(samples, rate):
    """Hertz over the whole cycles: the periods from one upward crossing to
    the next, leaving out those that span a gap (longer than one and a half
    of the middle period)."""
    crossings = upward_crossings(samples)
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    if not periods:
        return 0.0
    middle = sorted(periods)[len(periods) // 2]
    cycles = [p for p in periods if p <= 1.5 * middle]
    return len(cycles) * rate / sum(cycles)


def check(samples, rate, hertz, length):
    """(whether the capture is the tone, what was measured)."""
    measured = frequency(samples, rate)
    said = (f"{len(samples)} samples, {1000.0 * len(samples) / rate:.1f} ms,"
            f" sounding {sounding_ms(samples, rate):.1f} ms, {measured:.2f} Hz")
    return abs(measured - hertz) <= 0.005 * hertz and length_ok(length, samples, rate), said


def main():
    path, rate, hertz, length = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    ok, said = check(samples, rate, hertz, length)
    print(f"{path}: {said}")
    if not ok:
        print(f"expected {hertz} Hz for {length} ms")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
