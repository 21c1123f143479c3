#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as the first argument), with warnings
# as errors; further arguments go to CMake (a -DCMAKE_BUILD_TYPE given there wins).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRILO_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
