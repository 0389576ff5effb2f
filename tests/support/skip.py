"""How a test that cannot run on this machine ends: with the exit status
that ctest takes for a skip (SKIP_RETURN_CODE, TLFUNC_SKIPPED in
tests/CMakeLists.txt) and a line that says why."""
import sys

SKIPPED = 77


def skip(why):
    """Ends the whole test as skipped, saying why."""
    print("skipped:", why)
    sys.exit(SKIPPED)
