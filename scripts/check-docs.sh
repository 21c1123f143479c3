#!/usr/bin/env bash
# Checks the manual page and the help file (the ones in docs/, or the two paths given): man
# renders the page without a warning, and the help file is a DOS text file of plain ASCII, at
# most 80 columns, with CR LF at the end of every line.
set -euo pipefail
cd "$(dirname "$0")/.."
page=${1:-docs/kestrilo.6}
help=${2:-docs/KESTRILO.HLP}
failed=0

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || warnings="man failed: $warnings"
if [ -n "$warnings" ]; then
  echo "$page: $warnings"
  failed=1
fi
if LC_ALL=C grep -naP '[^\x20-\x7e\r]' "$help" | head -3 | grep -a .; then
  echo "$help: only printable ASCII, blanks and CR LF line ends belong in a DOS text file"
  failed=1
fi
if LC_ALL=C grep -nav $'\r$' "$help" | head -3 | grep -a .; then
  echo "$help: a line without CR LF"
  failed=1
fi
if [ -n "$(tail -c 1 "$help")" ]; then
  echo "$help: the last line has no line end"
  failed=1
fi
if LC_ALL=C awk '{ sub(/\r$/, ""); if (length($0) > 80) { print FILENAME ":" NR ": " length($0) " columns"; bad = 1 } }
  END { exit bad }' "$help"; then :; else
  failed=1
fi
[ "$failed" -eq 0 ] && echo "docs: $page and $help are fine"
exit "$failed"
