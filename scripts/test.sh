#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, the pictures check, the web
# page built with emscripten and tested in Chromium, a Release build installed into a temporary
# prefix with its manual page and help file checked, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")
scripts/check-pictures.sh
tests/web/run.sh
scripts/test-install.sh
scripts/test-sanitized.sh
scripts/fuzz.sh "${KESTRILO_FUZZ_SECONDS:-10}"
