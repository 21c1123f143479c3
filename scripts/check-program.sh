#!/usr/bin/env bash
# Compiles the program's own sources (toolkit/, shell/, games/ and the resident logic in
# resident/, not its model side in resident/model/) once more with the flags of the real-mode
# build in cmake/real_mode_flags.cmake, and fails when
#   - a file does not compile there, warnings included;
#   - the objects need anything from outside the program but memcpy and memset, which the
#     real-mode build brings itself: so no heap, no exceptions, no run-time type information;
#   - an object has dynamic initialisers or unwind tables, or a copy's static storage (the bus,
#     the shell's and games' state, the resident core) cannot be constinit: static data must be
#     constant;
#   - a window whose cells do not fit its buffer compiles, or a raw keyboard code passes for a key,
#     a byte for an action, or one game's state for another's.
#
# Usage: scripts/check-program.sh [CLANGXX]   (default clang++)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
clangxx=${1:-clang++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The flags, as the CMake file lists them.
cat >"$work/flags.cmake" <<EOF
include($root/cmake/real_mode_flags.cmake)
list(JOIN KESTRILO_REAL_MODE_FLAGS "\n" lines)
file(WRITE "$work/flags.txt" "\${lines}\n")
EOF
cmake -P "$work/flags.cmake"
mapfile -t flags <"$work/flags.txt"
flags+=(-I "$root" -Wall -Wextra -Wpedantic -Wshadow -Werror)

mapfile -t sources < <(find toolkit shell games resident -name '*.cpp' -not -path 'resident/model/*' |
  sort)
status=0

mkdir -p "$work/obj"
failed=0
for source in "${sources[@]}"; do
  if ! "$clangxx" "${flags[@]}" -c "$source" -o "$work/obj/${source//\//_}.o" 2>"$work/err"; then
    echo "check-program: $source does not build freestanding:" >&2
    cat "$work/err" >&2
    failed=1
  fi
done
if ((failed)); then exit 1; fi

# What the objects need that none of them defines.
allowed_outside="memcpy memset"
nm --defined-only "$work"/obj/*.o | awk 'NF == 3 { print $3 }' | sort -u >"$work/defined"
nm --undefined-only "$work"/obj/*.o | awk 'NF == 2 { print $2 }' | sort -u >"$work/needed"
while IFS= read -r symbol; do
  [[ " $allowed_outside " == *" $symbol "* ]] && continue
  echo "check-program: the program needs $(echo "$symbol" | c++filt), which it cannot have" >&2
  status=1
done < <(comm -23 "$work/needed" "$work/defined")

for object in "$work"/obj/*.o; do
  if readelf -SW "$object" | grep -qE '\.(init_array|ctors|eh_frame|gcc_except_table)'; then
    echo "check-program: $(basename "$object" .o) has dynamic initialisers or unwind tables" >&2
    status=1
  fi
done

# Each snippet must fail to compile, for the reason in the message given.
probe() {
  local name=$1 message=$2 body=$3
  printf '%s\n' "$body" >"$work/$name.cpp"
  if "$clangxx" "${flags[@]}" -fsyntax-only "$work/$name.cpp" 2>"$work/$name.err"; then
    echo "check-program: $name compiles" >&2
    status=1
  elif ! grep -q "$message" "$work/$name.err"; then
    echo "check-program: $name fails for another reason:" >&2
    cat "$work/$name.err" >&2
    status=1
  fi
}
probe "a window one row taller than the save buffer holds" "do not fit its buffer" '
#include "toolkit/toolkit.h"
namespace kestrilo {
constexpr ActiveWindow kTaller{0, 5, 2, 50, 18};
void Open(Toolkit& tk) { tk.OpenWindow<kTaller>(tk.saveBuffer, 9, 7); }
}'
probe "a game window wider than the game screen holds" "does not fit gameScreen" '
#include "games/cycles/cycles.h"
#include "shell/game_visit.h"
namespace kestrilo {
constexpr ActiveWindow kWider{0, 6, 4, 24, 12};
void NewGame(Toolkit&, ShellState&, CyclesState&) {}
GameRound Round(Toolkit&, ShellState&, CyclesState&) { return {}; }
constexpr auto kHooks = GameHooks<CyclesState>::Make<kWider, NewGame, Round, nullptr>({9, 8}, true);
ActionCode Visit(Toolkit& tk, ShellState& shell, CyclesState& game) {
  return VisitGame(tk, shell, kHooks, game);
}
}'

# The words of the program are types of their own: a code read from the keyboard is not a key, a
# byte is not an action, and one game's hooks do not take another game's state.
probe "a raw keyboard code used as a key" "with an rvalue of type .kestrilo::KeyboardCode." '
#include "toolkit/toolkit.h"
namespace kestrilo {
KeyCode Read(Toolkit& tk) { KeyCode key = tk.ReadKey(); return key; }
}'
probe "a byte used as an action" "with an lvalue of type .pc::u8" '
#include "toolkit/toolkit.h"
namespace kestrilo {
ActionCode Act(pc::u8 byte) { ActionCode action = byte; return action; }
}'
probe "one game's hooks given another game's state" "deduced conflicting types for parameter .Game." '
#include "games/stakko/stakko.h"
#include "games/tiles/tiles.h"
#include "shell/game_visit.h"
namespace kestrilo {
void NewGame(Toolkit&, ShellState&, StakkoState&) {}
GameRound Round(Toolkit&, ShellState&, StakkoState&) { return {}; }
constexpr auto kHooks =
    GameHooks<StakkoState>::Make<kStakkoWindow, NewGame, Round, nullptr>({7, 8}, true);
ActionCode Visit(Toolkit& tk, ShellState& shell, TilesState& tiles) {
  return VisitGame(tk, shell, kHooks, tiles);
}
}'

# A copy's whole static storage can be constant-initialised, as a real PC's image keeps it.
cat >"$work/constinit.cpp" <<'CODE'
#include "resident/core.h"
namespace kestrilo {
struct StillBus final : pc::Bus {
  void Int(u8, pc::Registers&) override {}
  void CallFar(pc::FarPtr, pc::Registers&) override {}
  void CallAsInterrupt(pc::FarPtr, pc::Registers&) override {}
  void Cli() override {}
  void Sti() override {}
  bool InterruptsEnabled() const override { return false; }
  u8 Read8(u16, u16) const override { return 0; }
  void Write8(u16, u16, u8) override {}
  u16 Read16(u16, u16) const override { return 0; }
  void Write16(u16, u16, u16) override {}
  u8 In(u16) override { return 0; }
  void Out(u16, u8) override {}
  void Fault(const char*) override {}
};
constinit StillBus bus;
constinit CopyState copy{bus};
constinit ResidentCore core{bus, copy, CopyPlace{}};
}  // namespace kestrilo
CODE
if ! "$clangxx" "${flags[@]}" -fsyntax-only "$work/constinit.cpp" 2>"$work/constinit.err"; then
  echo "check-program: a copy's static storage is not constant-initialised:" >&2
  cat "$work/constinit.err" >&2
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "check-program: ${#sources[@]} files build freestanding for real mode"
fi
exit "$status"
