#!/usr/bin/env bash
# Builds KESTRILO's web page with Debian's emscripten into build/web/ (a CMake project of its
# own, web/CMakeLists.txt) and serves it on 127.0.0.1 with python3's http.server, printing the
# address. With --build it only builds and prints the folder, which can be put on any web server
# as it is. KESTRILO_WEB_PORT chooses the port (8023).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
  --build) build_only=1 ;;
  "") ;;
  *)
    echo "usage: scripts/web.sh [--build]" >&2
    exit 2
    ;;
esac
if ! command -v emcmake >/dev/null; then
  echo "web.sh: emscripten is missing: run scripts/deps.sh" >&2
  exit 1
fi
# emcc runs its JavaScript optimiser under the machine's node, which does not look where Debian
# puts node packages (acorn among them).
acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/node_modules/acorn$\|/nodejs/acorn$' || true)
export NODE_PATH=${NODE_PATH:-${acorn%/acorn}}
dir=build/web
mkdir -p "$dir"
log=build/web-build.log
if ! { [ -f "$dir/build.ninja" ] ||
  emcmake cmake -S web -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release; } >"$log" 2>&1 ||
  ! cmake --build "$dir" -j"$(nproc)" >>"$log" 2>&1; then
  cat "$log" >&2
  echo "web.sh: the build failed" >&2
  exit 1
fi
if ((build_only)); then
  echo "$PWD/$dir"
  exit 0
fi
port=${KESTRILO_WEB_PORT:-8023}
echo "KESTRILO: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$dir" "$port"
