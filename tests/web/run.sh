#!/usr/bin/env bash
# Builds the web page (scripts/web.sh --build) and runs its tests in Debian's Chromium through
# playwright-core, installed from tests/web/package-lock.json (no browser is downloaded). The
# differential test runs build/host/pcscript, which scripts/build.sh builds.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -x ../../build/host/pcscript ]; then
  echo "tests/web/run.sh: build/host/pcscript is missing: run scripts/build.sh first" >&2
  exit 1
fi
../../scripts/web.sh --build >/dev/null
# npm ci only when the installed playwright-core is not the locked one.
wanted=$(node -p 'require("./package-lock.json").packages["node_modules/playwright-core"].version')
have=$(node -p 'try { require("./node_modules/playwright-core/package.json").version } catch { "" }')
if [ "$wanted" != "$have" ]; then
  npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
node --test --test-concurrency=1 --test-reporter=spec keyboard.test.mjs page.test.mjs
