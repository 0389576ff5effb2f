#!/usr/bin/env bash
# Installs what is missing, builds the library without its tests into
# build-package/ (or $1) with the prefix /usr, and makes the Debian package
# there: tlfunc_<version>_<arch>.deb. Its path is the last line printed.
#   scripts/package.sh && sudo apt install ./build-package/tlfunc_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-package}
"$top/scripts/deps.sh" run package
. "$top/scripts/as_owner.sh"
# A new compiler's new warning must not stop a user making the package.
# Every plugin the package promises, or no package (TLFUNC_REQUIRE_ALL_PARTS).
"$top/scripts/build.sh" "$dir" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr -DTLFUNC_WERROR=OFF \
  -DTLFUNC_REQUIRE_ALL_PARTS=ON >/dev/null
# One package in the folder, this version's: none of an earlier one stays.
rm -f "$dir"/tlfunc_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/tlfunc_*.deb
