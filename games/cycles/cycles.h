// The light-cycle duel against the computer: its window, the state of both cycles and of the game
// kept between visits of the popup, and the entry that the popup calls while the game is the
// current activity.
#pragma once

#include "shell/shell.h"

namespace kestrilo {

using pc::i8;

// The interior is the arena of 23 x 24 pixels; the top frame row carries the level and the score.
inline constexpr ActiveWindow kCyclesWindow{0, 6, 4, 23, 12};

// One loaded copy's game, kept from one call of PlayLightCycles to the next: the screen holds the
// trails, this holds everything else.
struct CyclesState {
  // The two cycles.
  i8 playerX = 0;
  i8 playerY = 0;
  i8 playerHeading = 0;
  i8 opponentX = 0;
  i8 opponentY = 0;
  i8 opponentHeading = 0;
  i8 previousHeading = 0;  // the opponent's heading before its current decision
  i8 lastTurn = 0;         // -1 left, +1 right, 0 before the opponent's first turn in a game
  i8 straightRun = 0;      // opponent steps left before its next free decision
  u16 decisionCount = 0;   // free decisions of the opponent in this duel
  u8 randomRange = 10;
  u8 randomDraw = 0;
  bool playerCrashed = false;
  bool opponentCrashed = false;

  // The game and its clock.
  u16 score = 0;
  u8 duelNumber = 1;
  i8 baseInterval = 5;     // ticks per opponent step, and the player's fast pace
  i8 playerInterval = 10;  // ticks per player step
  i8 opponentTimer = 0;
  i8 playerTimer = 0;
  u8 lastTick = 0;
  KeyCode lastKey{};
  ActionCode gameAction = kKeepGoing;
};

// Plays until F1 (returns 1) or ESC (returns 2); a lost duel followed by any key but ESC starts
// the next game inside the same call.
ActionCode PlayLightCycles(Toolkit& tk, ShellState& shell, CyclesState& game);

}  // namespace kestrilo
