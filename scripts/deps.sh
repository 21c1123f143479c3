#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
  libpng-dev tmux vim perl util-linux clang libclang-rt-14-dev libc6-dev-i386 chromium
  fonts-dejavu-core man-db dpkg-dev bsdutils procps)
missing=()
# The real-mode build (clang, GNU ld with LLVM's plugin, the 32-bit C headers) and its tests in
# DOSBox under Xvfb.
packages+=(binutils llvm-14-linker-tools libc6-dev-i386 dosbox xvfb xdotool imagemagick python3)
# The web page: Debian's emscripten (with node-acorn for its optimiser), the console font it
# draws with, and node for the page's tests in Chromium. A node that is already there (from
# another source) is kept.
packages+=(emscripten node-acorn console-data python3)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
