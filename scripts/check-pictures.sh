#!/usr/bin/env bash
# Regenerates every picture into a temporary folder and fails, naming the picture, when a
# committed pictures/NAME.svg differs from what the scripts make now, is missing, or is made by
# no script.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
scripts/pictures.sh "$fresh"
status=0
for made in "$fresh"/*.svg; do
  [ -e "$made" ] || continue
  name=$(basename "$made")
  if [ ! -f "pictures/$name" ]; then
    echo "check-pictures: pictures/$name is not committed" >&2
    status=1
  elif ! cmp -s "pictures/$name" "$made"; then
    echo "check-pictures: pictures/$name no longer matches its script" >&2
    status=1
  fi
done
for kept in pictures/*.svg; do
  [ -e "$kept" ] || continue
  if [ ! -f "$fresh/$(basename "$kept")" ]; then
    echo "check-pictures: $kept is made by no script" >&2
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "check-pictures: every picture matches"; fi
exit "$status"
