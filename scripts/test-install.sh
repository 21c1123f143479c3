#!/usr/bin/env bash
# Builds the program as users and packagers do (Release, into build-release/, with the
# developers' warnings as errors), installs it into a temporary prefix, and checks what was
# installed: the binary runs and knows its version, the manual page renders without a warning,
# the help file is a DOS text file, the README is there.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRILO_WERROR=ON >/dev/null
cmake --build build-release -j"$(nproc)" --target kestrilo
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build-release --prefix "$prefix" >/dev/null

failed=0
version=$(env -u KESTRILO_SOCKET "$prefix/bin/kestrilo" --version | head -1)
if [ "$version" != "kestrilo 0.9" ]; then
  echo "installed kestrilo --version says \"$version\""
  failed=1
fi
[ -f "$prefix/share/doc/kestrilo/README.md" ] || { echo "no README installed"; failed=1; }
scripts/check-docs.sh "$prefix/share/man/man6/kestrilo.6" "$prefix/share/doc/kestrilo/KESTRILO.HLP" ||
  failed=1
[ "$failed" -eq 0 ] && echo "install: bin/kestrilo, its manual page, help file and README are in place"
exit "$failed"
