#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests.
#   scripts/test.sh           the whole suite (what CI runs): the normal
#                             build, then the unit tests again under ASan and
#                             UBSan, and with ooRexx (OOREXX_HOME) the
#                             threaded tests under ThreadSanitizer
#   scripts/test.sh --quick   a quicker first green with far fewer packages
#                             (scripts/packages/quick.txt): the package and
#                             its REXX tests, the console in tmux and
#                             libvterm, the X11 list under openbox, the tone
#                             through ALSA's file plugin
# Both end by saying what they left out and why.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export PYTHONDONTWRITEBYTECODE=1  # keeps __pycache__ out of the source tree
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ $quick = 1 ]; then "$top/scripts/deps.sh" run quick; else "$top/scripts/deps.sh" run test package; fi
. "$top/scripts/as_owner.sh"
"$top/scripts/build.sh" "$top/build" -DBUILD_TESTING=ON
status=0
if [ $quick = 1 ]; then
  # What the quick run does not run: pattern=reason, one each.
  not_run=(
    '^terminal_emulators\.(xterm|urxvt|st|mlterm|screen)$=the terminal emulators other than tmux (scripts/test.sh)'
    '^desktop_wm_(fluxbox|icewm|xfwm4|i3|mutter)$=the window managers other than openbox (scripts/test.sh)'
    '^desktop_unhealthy=the X servers that stall, die and lie (scripts/test.sh)'
    '^(wayland|gnome)_=the Wayland compositors and GNOME Shell, run headless: most of the full install (scripts/test.sh)'
    '^install\.(lintian|fresh_|root_in)=lintian, fresh Debians by debootstrap, a user-owned clone (scripts/test.sh)'
  )
  exclude=$(printf '%s\n' "${not_run[@]}" | sed 's/=.*//' | paste -sd'|')
  (cd "$top/build" && ctest --output-on-failure -j"$(nproc)" -E "$exclude") || status=1
  args=(); for item in "${not_run[@]}"; do args+=(--not-run "$item"); done
  python3 "$top/scripts/left_out.py" "$top/build" "${args[@]}"
  echo "(also not run: the sanitizer and ThreadSanitizer builds, which scripts/test.sh adds)"
  exit $status
fi
"$top/scripts/build.sh" "$top/build-sanitize" -DTLFUNC_SANITIZE=ON
(cd "$top/build-sanitize" && ctest --output-on-failure -L unit -j"$(nproc)") || status=1
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)") || status=1
builds=("$top/build-sanitize" "$top/build")
if [ -n "${OOREXX_HOME:-}" ]; then
  "$top/scripts/build.sh" "$top/build-tsan" -DTLFUNC_TSAN=ON -DBUILD_TESTING=ON
  (cd "$top/build-tsan" && ctest --output-on-failure -L threads) || status=1
  builds+=("$top/build-tsan")
else
  echo "skipped: the ThreadSanitizer run of the threaded tests needs OOREXX_HOME (.ci/run sets it)"
fi
python3 "$top/scripts/left_out.py" "${builds[@]}"
exit $status
