#!/usr/bin/env bash
# Installs the Debian packages that this machine lacks from the lists named
# (scripts/packages/NAME.txt), saying what it installs while apt works.
#   scripts/deps.sh run        what building and running need
#   scripts/deps.sh run test   and what the tests and benchmarks need
# Nothing missing: nothing is asked, root or not. Something missing and no
# way to become root: the command to run as root is printed, exit 1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || set -- run
wanted=()
for list in "$@"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -v -E '^\s*(#|$)' "$here/packages/$list.txt")
done
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  as_root=(sudo)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get update && $command" >&2
  exit 1
fi
echo "installing ${#missing[@]} Debian package(s): ${missing[*]}"
"${as_root[@]}" apt-get update -qq
# apt's own summary (how many packages in all, how many MB), then one line
# for each package as it is set up.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}" 2>&1 |
  awk '/newly installed|^Need to get|^After this operation/ { print "  " $0; fflush() }
       /^Setting up / { print "  set up " $3; fflush() }
       /^E: / { print; fflush() }'
echo "installed."
