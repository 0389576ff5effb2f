#!/usr/bin/env bash
# Runs a REXX test program with the built library: the common prelude, the
# program, then the checking routines, as one program, under the interpreter
# that TLFUNC_TEST_REXX names (tests/support/rexx). Usage:
#   run_rexx.sh LIBDIR PROGRAM.rex
# The program runs in a session of its own, so it has no controlling terminal
# (console output goes to the invisible screen, not the developer's terminal),
# and without DISPLAY (the switch list is empty). REXX_TIMEOUT (seconds,
# default 60) bounds the run; the interpreter turns SIGTERM into a halt that
# waits for the current call, so a second later it is killed.
set -uo pipefail
libdir=$1 program=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# TLFUNC_TEST_LOAD=requires (ooRexx): the package comes by its directive
# ::requires 'tlfunc' LIBRARY instead of the prelude's RxFuncAdd.
if [ "${TLFUNC_TEST_LOAD:-}" = requires ]; then
  { echo 'options NOEXT_COMMANDS_AS_FUNCS; passes = 0; failures = 0'
    cat "$program" "$here/checks.rex"; echo "::requires 'tlfunc' LIBRARY"; } > "$work/$(basename "$program")"
else
  { cat "$here/../support/prelude.rex"; echo 'passes = 0; failures = 0'
    cat "$program" "$here/checks.rex"; } > "$work/$(basename "$program")"
fi
cd "$work"
limit=${REXX_TIMEOUT:-60}
setsid -w env -u DISPLAY LD_LIBRARY_PATH="$libdir" \
  timeout -k 1 "$limit" "$here/../support/rexx" "./$(basename "$program")" </dev/null
status=$?
[ $status -eq 124 ] || [ $status -eq 137 ] && echo "still running after $limit s: stopped"
exit $status
