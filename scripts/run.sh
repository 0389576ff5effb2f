#!/usr/bin/env bash
# Installs what is missing, builds, and runs a REXX program with the package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/run.sh program.rex [arguments]" >&2; exit 2; }
"$top/scripts/deps.sh" run
. "$top/scripts/as_owner.sh"
# A first build leaves the tests out, so running needs no test packages;
# a tree that scripts/test.sh configured keeps its tests.
lean=(); [ -f "$top/build/CMakeCache.txt" ] || lean=(-DBUILD_TESTING=OFF)
echo "building $top/build ..." >&2
"$top/scripts/build.sh" "$top/build" "${lean[@]}" >/dev/null
program=$1; shift
case "$program" in */*) ;; *) program=./$program;; esac
LD_LIBRARY_PATH="$top/build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" exec regina "$program" "$@"
