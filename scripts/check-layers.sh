#!/usr/bin/env bash
# Checks that the include arrows point down only, and fails naming every file:line that breaks a
# rule. The program (toolkit/, shell/, games/, the resident logic in resident/) sees the PC only
# through bus/; the model's side of a loaded copy (resident/model/, and resident/resident.h by
# which the host and the tests reach it) may include the model in platform/.
#
#   bus/            bus/
#   platform/       bus/ platform/
#   toolkit/        bus/ toolkit/
#   shell/          bus/ toolkit/ shell/
#   games/NAME/     bus/ toolkit/ shell/ games/NAME/ (never another game)
#   resident/       bus/ toolkit/ shell/ games/ resident/ (never resident/model/)
#   resident/model/ bus/ toolkit/ shell/ games/ resident/ platform/
#   host/, web/     anything but tests/, fuzz/ and bench/
#
# The program's C++ library headers are the ones that need no run time.
set -euo pipefail
cd "$(dirname "$0")/.."

program_system_headers="array cstddef cstdint algorithm type_traits utility limits"
status=0

fail() {
  echo "check-layers: $1" >&2
  status=1
}

# Allowed project folders (space-separated prefixes) for a file, and whether it is program code.
rules_for() {
  local file=$1
  case "$file" in
    bus/*) echo "program|bus/" ;;
    platform/*) echo "model|bus/ platform/" ;;
    toolkit/*) echo "program|bus/ toolkit/" ;;
    shell/*) echo "program|bus/ toolkit/ shell/" ;;
    games/*)
      local game
      game=$(echo "$file" | cut -d/ -f2)
      echo "program|bus/ toolkit/ shell/ games/$game/"
      ;;
    resident/model/* | resident/resident.h)
      echo "model|bus/ toolkit/ shell/ games/ resident/ platform/"
      ;;
    resident/*) echo "program|bus/ toolkit/ shell/ games/ resident/" ;;
    host/*) echo "host|bus/ platform/ toolkit/ shell/ games/ resident/ host/" ;;
    web/*) echo "host|bus/ platform/ toolkit/ shell/ games/ resident/ web/" ;;
    *) echo "" ;;
  esac
}

while IFS= read -r file; do
  rules=$(rules_for "$file")
  [ -n "$rules" ] || continue
  kind=${rules%%|*}
  allowed=${rules#*|}
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      ok=0
      for prefix in $allowed; do
        [[ $target == "$prefix"* ]] && ok=1
      done
      if [[ $file != resident/model/* && $file != resident/resident.h &&
        $target == resident/model/* ]]; then
        ok=0
      fi
      ((ok)) || fail "$file:$line includes \"$target\""
    elif [[ $kind == program && $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      [[ " $program_system_headers " == *" $header "* ]] ||
        fail "$file:$line includes <$header>, which the program cannot have"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find bus platform toolkit shell games resident host web -type f \( -name '*.h' -o -name '*.cpp' \) |
  sort)

if [ "$status" -eq 0 ]; then echo "check-layers: every include points down"; fi
exit "$status"
