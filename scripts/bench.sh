#!/usr/bin/env bash
# Installs what is missing, builds, and prints every benchmark's figures:
# the call and load cost, the terminal output and round trips, and the
# switch list on a private desktop and under sway.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export PYTHONDONTWRITEBYTECODE=1  # keeps __pycache__ out of the source tree
"$top/scripts/deps.sh" run test
. "$top/scripts/as_owner.sh"
"$top/scripts/build.sh" "$top/build" -DBUILD_TESTING=ON >/dev/null
echo "== package"; "$top/bench/package/run.sh" "$top/build"
echo "== package, both interpreters (OOREXX_HOME)"; python3 "$top/bench/package/interpreters.py" "$top/build"
echo "== terminal"; python3 "$top/bench/terminal/bench.py" "$top/build" "$top/build/bench/terminal/terminal_ncurses_peer"
echo "== desktop"; python3 "$top/bench/desktop/switchlist_bench.py" "$top/build"
echo "== desktop call bound"; python3 "$top/bench/desktop/call_bound_bench.py" "$top/build"
echo "== wayland"; python3 "$top/bench/wayland/wayland_bench.py" "$top/build"
echo "== gnome"; python3 "$top/bench/gnome/gnome_bench.py" "$top/build"
echo "== sound"; python3 "$top/bench/sound/run.py" "$top/build"
