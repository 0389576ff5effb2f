#!/usr/bin/env bash
# The library builds with neither interpreter's headers: in a mount
# namespace of its own, every rexxsaa.h, rexx.h and oorexxapi.h of the
# system is hidden behind an empty file and no ooRexx is named, and the
# library alone is built from the sources. It exports RexxGetPackage, and
# under ooRexx (OOREXX_HOME) the ::requires programs of these tests pass
# with it. Usage:
#   without_interpreter_headers.sh SOURCE_DIR
set -uo pipefail
top=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: hiding the interpreters' headers needs root and unshare"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { failures=$((failures + 1)); echo "FAIL: $*"; }

headers=$(find /usr/include /usr/local/include \( -name rexxsaa.h -o -name rexx.h -o -name oorexxapi.h \) 2>/dev/null)
echo "hidden: ${headers:-(none installed)}"
export top work headers
if ! unshare -m bash -ec '
    for h in $headers; do mount --bind /dev/null "$h"; done
    env -u OOREXX_HOME cmake -S "$top" -B "$work/build" -DBUILD_TESTING=OFF -DTLFUNC_WERROR=ON >/dev/null
    cmake --build "$work/build" --target tlfunc -j6 >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }'
then
  echo "FAIL: the library does not build without the interpreters' headers"
  exit 1
fi

nm -D --defined-only "$work/build/libtlfunc.so" | grep -q ' T RexxGetPackage$' || fail "RexxGetPackage is not exported"

if [ -n "${OOREXX_HOME:-}" ]; then
  for program in argument_counts results sleep; do
    said=$(TLFUNC_TEST_REXX=oorexx TLFUNC_TEST_LOAD=requires "$here/run_rexx.sh" "$work/build" "$here/$program.rex")
    status=$?
    tail -1 <<<"$said"
    [ $status -eq 0 ] || fail "::requires under ooRexx, $program.rex: status $status"
  done
else
  echo "note: ::requires not run (no OOREXX_HOME, an unpacked ooRexx 5, at cmake time)"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
