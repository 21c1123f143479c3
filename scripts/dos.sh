#!/usr/bin/env bash
# Builds the real-mode .COM programs and starts DOSBox with them on drive C, for a person to try.
#   scripts/dos.sh          build, then DOSBox in a window (needs a display)
#   scripts/dos.sh --build  only build; prints the path of each .COM and of the help file
#                           KESTRILO.HLP that ships beside the program, one a line, the program last
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target realpc >&2
dir=$PWD/build/realpc
programs=()
for name in CALIB FILL KEYPROBE KEYHOOK DOSPROBE STACKUSE BUSPROBE; do
  [ -f "$dir/$name.COM" ] && programs+=("$dir/$name.COM")
done
[ -f "$dir/KESTRILO.HLP" ] && programs+=("$dir/KESTRILO.HLP")
[ -f "$dir/KESTRILO.COM" ] && programs+=("$dir/KESTRILO.COM")
if [ "${1:-}" = "--build" ]; then
  printf '%s\n' "${programs[@]}"
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "dos.sh: DOSBox needs a display (DISPLAY is not set); the programs are in $dir" >&2
  exit 1
fi
# A copy on drive C, so that what the programs write stays out of the build folder.
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
cp "${programs[@]}" "$drive/"
conf=$drive/dosbox.conf
cat >"$conf" <<CONF
[dosbox]
machine=svga_s3
[render]
scaler=normal2x
[autoexec]
mount c "$drive"
c:
dir /w *.com
CONF
[ -f "$drive/KESTRILO.COM" ] && echo "KESTRILO" >>"$conf"
# SDL 1.2 opens a display named ":N" only as ":N.0".
case "$DISPLAY" in *.*) ;; *) export DISPLAY="$DISPLAY.0" ;; esac
dosbox -conf "$conf"
