#!/usr/bin/env bash
# Configures and builds into build/ (or $1), with extra cmake arguments after it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}; shift || true
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLFUNC_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
