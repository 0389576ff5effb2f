#!/usr/bin/env python3
"""Prints what a test run left out and why: every `skipped:` (or `SKIP:`)
line that a test printed, by test, from the last ctest log of each build folder named;
and, for the quick run, the tests it did not run (given as `--not-run
REGEX=REASON` pairs).

    scripts/left_out.py build build-sanitize
    scripts/left_out.py build --not-run '^wayland_=the Wayland compositors'
"""
import os
import re
import sys


SKIP_LINE = re.compile(r"^(skipped|SKIP):\s*")


def skip_lines(build):
    """(test, reason) for each `skipped:` line in the build's last log."""
    log = os.path.join(build, "Testing", "Temporary", "LastTest.log")
    if not os.path.exists(log):
        return []
    found, test = [], None
    with open(log, errors="replace") as f:
        for line in f:
            started = re.match(r"\d+/\d+ Test: (\S+)", line)
            if started:
                test = started.group(1)
            elif test and SKIP_LINE.match(line):
                found.append((test, SKIP_LINE.sub("", line).strip()))
    return found


def main(argv):
    builds, not_run = [], []
    args = iter(argv)
    for arg in args:
        if arg == "--not-run":
            pattern, _, reason = next(args).partition("=")
            not_run.append((pattern, reason))
        else:
            builds.append(arg)
    lines = []
    for pattern, reason in not_run:
        lines.append("  not run: %s (%s)" % (reason, pattern))
    # One line a reason, naming the tests it kept out.
    tests_by_reason = {}
    for build in builds:
        for test, reason in skip_lines(build):
            tests = tests_by_reason.setdefault(reason, [])
            if test not in tests:
                tests.append(test)
    for reason, tests in tests_by_reason.items():
        lines.append("  skipped: %s (%s)" % (reason, ", ".join(tests)))
    if lines:
        print("Left out of this run, and why:")
        print("\n".join(lines))
    else:
        print("Nothing was left out of this run.")


if __name__ == "__main__":
    main(sys.argv[1:])
