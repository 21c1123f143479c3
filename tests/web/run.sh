#!/usr/bin/env bash
# Builds the web page (scripts/web.sh --build) and runs its tests in Debian's Chromium through
# playwright-core, installed from tests/web/package-lock.json (no browser is downloaded).
set -euo pipefail
cd "$(dirname "$0")"
../../scripts/web.sh --build >/dev/null
if [ ! -d node_modules/playwright-core ] || ! cmp -s package-lock.json node_modules/.package-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
node --test --test-concurrency=1 --test-reporter=spec page.test.mjs
