#!/usr/bin/env bash
# Prints what a call and a load of the package cost under Regina.
#   bench/package/run.sh [BUILD_DIR]     (default: build/)
# A call: instructions per tlGetVersion call against PEERNOTHING, a function
# that does nothing, by callgrind on loops of 1000 and 2000 calls (the
# difference over 1000 leaves out start-up). A load: a run that registers and
# calls tlLoadFuncs against one that does not, in instructions and wall time.
# Regina runs without a controlling terminal, as the tests do.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
peer=$build/bench/package
[ -f "$build/libtlfunc.so" ] && [ -f "$peer/libtlpeer.so" ] || {
  echo "build first: cmake --build $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LD_LIBRARY_PATH=$build:$peer

# loop_program NAME FUNCTION CALLS
loop_program() {
  cat > "$1.rex" <<REXX
$(cat "$top/tests/support/prelude.rex")
call RxFuncAdd 'PeerNothing', 'TLPEER', 'PEERNOTHING'
do $3
  x = $2()
end
REXX
}

# instructions PROGRAM: the instructions callgrind counts for the whole run.
instructions() {
  setsid -w valgrind --tool=callgrind --callgrind-out-file="$work/out.%p" regina "./$1" </dev/null >/dev/null 2>&1
  local total
  total=$(grep -h '^summary:' "$work"/out.* | awk '{print $2}')
  rm -f "$work"/out.*
  echo "$total"
}

per_call() {
  loop_program short "$1" 1000
  loop_program long "$1" 2000
  local a b
  a=$(instructions short.rex)
  b=$(instructions long.rex)
  echo $(((b - a) / 1000))
}

tl=$(per_call tlGetVersion)
floor=$(per_call PeerNothing)
echo "call: tlGetVersion $tl instructions, PeerNothing $floor instructions, ratio $(awk "BEGIN{printf \"%.3f\", $tl/$floor}") (goal <= 1.05)"

cp "$top/tests/support/prelude.rex" load.rex
cat > empty.rex <<'REXX'
options NOEXT_COMMANDS_AS_FUNCS
REXX
with=$(instructions load.rex)
without=$(instructions empty.rex)
echo "load: $((with - without)) instructions (run with tlLoadFuncs $with, without $without)"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 10 --runs 200 --export-json "$work/times.json" \
    "setsid -w regina ./load.rex" "setsid -w regina ./empty.rex" >/dev/null 2>&1 </dev/null
  python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
w, wo = r[0]["mean"] * 1000, r[1]["mean"] * 1000
print(f"load: {w - wo:.2f} ms wall (with tlLoadFuncs {w:.2f} ms +- {r[0]['stddev']*1000:.2f}, without {wo:.2f} ms +- {r[1]['stddev']*1000:.2f})")
PY
else
  echo "load: wall time needs hyperfine"
fi
