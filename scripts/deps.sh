#!/usr/bin/env bash
# Installs the Debian packages that this machine lacks from the lists named
# (scripts/packages/NAME.txt), saying what it installs while apt works.
#   scripts/deps.sh run        what building and running need
#   scripts/deps.sh run test   and what the tests and benchmarks need
# Nothing missing: nothing is asked, root or not. Something missing and no
# way to become root: the command to run as root is printed, exit 1. A
# package that this release of Debian does not have (mlterm on Debian 13) is
# skipped with a line that says so; the tests that need it skip too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || set -- run
wanted=()
for list in "$@"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -v -E '^\s*(#|$)' "$here/packages/$list.txt")
done
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# drop_unavailable: takes out of missing the packages that apt's lists know
# no installation candidate for. Without lists (before a first apt-get
# update) nothing is known, and nothing is taken out.
drop_unavailable() {
  [ ${#missing[@]} -gt 0 ] && compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || return 0
  local available unavailable=() p
  available=" $(apt-cache policy "${missing[@]}" 2>/dev/null |
    awk '/^[^ ].*:$/ { name = substr($0, 1, length($0) - 1) }
         /^  Candidate:/ && $2 != "(none)" { printf "%s ", name }')"
  local kept=()
  for p in "${missing[@]}"; do
    if [[ $available == *" $p "* ]]; then kept+=("$p"); else unavailable+=("$p"); fi
  done
  missing=(${kept[@]+"${kept[@]}"})
  [ ${#unavailable[@]} -eq 0 ] ||
    echo "skipped, as this Debian release has no such package: ${unavailable[*]}" >&2
}

drop_unavailable
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  as_root=(sudo)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Run this command as root (only this one), then run this script again as yourself:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" apt-get update -qq
# The fresh lists may know less than the old ones (or there were none).
drop_unavailable
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing ${#missing[@]} Debian package(s): ${missing[*]}"
# apt's own summary (how many packages in all, how many MB), then one line
# for each package as it is set up.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}" 2>&1 |
  awk '/newly installed|^Need to get|^After this operation/ { print "  " $0; fflush() }
       /^Setting up / { print "  set up " $3; fflush() }
       /^E: / { print; fflush() }'
echo "installed."
