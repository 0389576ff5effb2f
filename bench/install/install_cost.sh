#!/usr/bin/env bash
# What each README path installs on a fresh minimal Debian, as apt says it:
# packages, download and disk, for scripts/run.sh (run.txt), scripts/test.sh
# --quick (run.txt + quick.txt) and scripts/test.sh (run.txt + test.txt +
# package.txt). As root:
#   bench/install/install_cost.sh bookworm [ROOT]
# makes ROOT by debootstrap --variant=minbase when it does not exist yet
# (a folder of its own under /var/tmp otherwise), and asks apt there with
# --assume-no, so nothing is installed in it.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
release=${1:?usage: install_cost.sh RELEASE [ROOT]}
root=${2:-/var/tmp/tlfunc-install-cost-$release}
if [ ! -d "$root/etc/apt" ]; then
  mirror=$(awk '/^URIs:/ && !/security/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  debootstrap --variant=minbase "$release" "$root" "${mirror:-http://deb.debian.org/debian}" >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
chroot "$root" apt-get update -qq
cost() {
  local names
  names=$(for list in "$@"; do grep -v -E '^\s*(#|$)' "$top/scripts/packages/$list.txt"; done | sort -u)
  # A package this release lacks is left out, as scripts/deps.sh does.
  names=$(chroot "$root" apt-cache policy $names 2>/dev/null |
    awk '/^[^ ].*:$/ { name = substr($0, 1, length($0) - 1) } /^  Candidate:/ && $2 != "(none)" { print name }')
  chroot "$root" apt-get install --no-install-recommends --assume-no $names 2>&1 |
    awk '/newly installed/ { n = $3 } /^Need to get/ { get = $4 " " $5 }
         /^After this operation/ { disk = $4 " " $5 }
         END { printf "%s packages, %s download, %s on disk\n", n, get, disk }'
}
echo "Debian $release:"
echo "  scripts/run.sh          $(cost run)"
echo "  scripts/test.sh --quick $(cost run quick)"
echo "  scripts/test.sh         $(cost run test package)"
