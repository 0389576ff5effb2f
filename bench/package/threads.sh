#!/usr/bin/env bash
# The threaded tests, 20 runs: 8 ooRexx threads x 3,000 switch list calls
# on a desktop and 4 threads of console writes, each run checked.
#   bench/package/threads.sh [BUILD_DIR]      (OOREXX_HOME: an unpacked ooRexx 5)
# A build with -DTLFUNC_TSAN=ON runs them under ThreadSanitizer
# (TLFUNC_TSAN_RUNTIME is set from the compiler here).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
: "${OOREXX_HOME:?set OOREXX_HOME to an unpacked ooRexx 5}"
export TLFUNC_TEST_REXX=oorexx OOREXX_HOME TEST_CLIENT=$build/tests/support/test_client
if grep -q '^TLFUNC_TSAN:BOOL=ON' "$build/CMakeCache.txt"; then
  TLFUNC_TSAN_RUNTIME=$(g++ -print-file-name=libtsan.so)
  export TLFUNC_TSAN_RUNTIME
fi
exec python3 "$top/tests/package/threads_test.py" "$build" 20
