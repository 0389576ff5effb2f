#!/usr/bin/env bash
# The library links no interpreter: readelf names none, and under ooRexx a
# program loads it by the README's line and calls it where Regina's library
# cannot be loaded (hidden by an empty file in a mount namespace of its own
# when run as root), with no Regina library in the process. Usage:
#   no_interpreter_link.sh LIBDIR
set -uo pipefail
libdir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { failures=$((failures + 1)); echo "FAIL: $*"; }

needed=$(readelf -d "$libdir/libtlfunc.so" | awk '/NEEDED/ {print $NF}')
if grep -Eiq 'regina|rexx' <<<"$needed"; then fail "libtlfunc.so needs $(tr '\n' ' ' <<<"$needed")"; fi

cat > "$work/load.rex" <<'REXX'
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded'
  exit 99
end
call tlLoadFuncs
say 'version' tlGetVersion() 'windows' tlGetListSize() 'x' CrtWhereX()
maps = '/proc/self/maps'
do while lines(maps) > 0
  line = linein(maps)
  if pos('libregina', line) > 0 then say 'mapped:' word(line, words(line))
end
REXX
run() { (cd "$work" && setsid -w env -u DISPLAY LD_LIBRARY_PATH="$libdir" "$here/../support/rexx" ./load.rex </dev/null 2>&1); }
regina_library=$(realpath /usr/lib/x86_64-linux-gnu/libregina.so.3 2>/dev/null)
if [ "${TLFUNC_TEST_REXX:-regina}" = oorexx ]; then
  if [ "$(id -u)" = 0 ] && [ -n "$regina_library" ] && unshare -m true 2>/dev/null; then
    export -f run; export work libdir here regina_library
    said=$(unshare -m bash -c 'mount --bind /dev/null "$regina_library" && run')
  else
    echo "note: Regina's library stays loadable (hiding it needs root and unshare)"
    said=$(run)
  fi
  [ "$said" = "version 1 windows 0 x 1" ] || fail "under ooRexx: $said"
else
  said=$(run)
  [ "$(head -1 <<<"$said")" = "version 1 windows 0 x 1" ] || fail "under Regina: $said"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
