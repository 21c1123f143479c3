// The arena of the duel, read straight from the screen's pixels, the headings of the cycles and
// the computer's cycle that steers itself through the arena.
#pragma once

#include <array>

#include "games/cycles/cycles.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

inline constexpr u8 kPlayerColour = 10;    // light green
inline constexpr u8 kOpponentColour = 12;  // light red

// Headings 0 up, 1 right, 2 down, 3 left; y grows downwards.
struct Step {
  i8 dx;
  i8 dy;
};
inline constexpr std::array<Step, 4> kHeadingSteps{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
constexpr Step HeadingStep(i8 heading) {
  return kHeadingSteps[size_t(heading & 3)];
}
constexpr i8 TurnLeft(i8 heading) {
  return i8((heading + 3) % 4);
}
constexpr i8 TurnRight(i8 heading) {
  return i8((heading + 1) % 4);
}

// True outside the arena, without reading the screen, and on every pixel that is not 0.
bool CellBlocked(const Toolkit& tk, i8 x, i8 y);

// The two coordinate differences as unsigned bytes, added and cut to 8 bits: -1 counts as 255,
// so beside the arena's left or top edge a far cell can compare as near.
u8 Distance(i8 x1, i8 y1, i8 x2, i8 y2);

// Clears the arena, puts both cycles at their start and holds the "READY!" message for a moment.
void StartDuel(Toolkit& tk, CyclesState& game);

// One move of the computer's cycle with its decision; sets opponentCrashed when it runs into
// something.
void OpponentStep(Toolkit& tk, CyclesState& game);

}  // namespace kestrilo
