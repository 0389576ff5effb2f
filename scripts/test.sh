#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite on
# the normal build, then the unit tests again under ASan and UBSan, and with
# ooRexx (OOREXX_HOME) the threaded tests under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export PYTHONDONTWRITEBYTECODE=1  # keeps __pycache__ out of the source tree
"$top/scripts/deps.sh" run test
. "$top/scripts/as_owner.sh"
"$top/scripts/build.sh" "$top/build" -DBUILD_TESTING=ON
"$top/scripts/build.sh" "$top/build-sanitize" -DTLFUNC_SANITIZE=ON
status=0
(cd "$top/build-sanitize" && ctest --output-on-failure -L unit -j"$(nproc)") || status=1
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)") || status=1
if [ -n "${OOREXX_HOME:-}" ]; then
  "$top/scripts/build.sh" "$top/build-tsan" -DTLFUNC_TSAN=ON -DBUILD_TESTING=ON
  (cd "$top/build-tsan" && ctest --output-on-failure -L threads) || status=1
fi
exit $status
