#!/usr/bin/env bash
# Builds pcscript and runs every pictures/*.pcs, each of which writes its picture (NAME.svg)
# into the folder given as the first argument, by default pictures/ itself.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-pictures}
dir=${KESTRILO_BUILD_DIR:-build}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target pcscript -j"$(nproc)" >/dev/null
pcscript=$root/$dir/host/pcscript
mkdir -p "$out"
cd "$out"
failed=0
for script in "$root"/pictures/*.pcs; do
  if ! "$pcscript" "$script" >/dev/null; then
    echo "pictures: $(basename "$script") failed" >&2
    failed=1
  fi
done
exit "$failed"
