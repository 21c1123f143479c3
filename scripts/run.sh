#!/usr/bin/env bash
# Installs what is missing, builds, and starts KESTRILO over your shell.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build >&2
exec build/host/kestrilo "$@"
