// The falling-pieces game: its window, its state kept between visits of the popup, and the entry
// that the popup calls while the game is the current activity.
#pragma once

#include "games/stakko/pieces.h"
#include "shell/shell.h"

namespace kestrilo {

// The interior is the 10 x 20 pixel field; the frame carries the row count and the score.
inline constexpr ActiveWindow kStakkoWindow{0, 8, 3, 10, 10};

// One loaded copy's game, kept from one call of PlayStakko to the next.
struct StakkoState {
  u8 pieceKind = 1;
  u8 rotation = 0;
  i8 pieceX = 0;
  i8 pieceY = 0;
  // Where the piece stands on the screen at the start of a pass of the main loop.
  i8 prevX = 0;
  i8 prevY = 0;
  u8 prevRotation = 0;
  i8 dropFromY = -1;  // pivot row of the last drop of this piece; -1 while not dropped
  u16 score = 0;
  u16 lines = 0;
  u8 level = 0;
  u8 chosenLevel = 0;  // the lowest level asked for with the level key
  u8 shownLevel = 0;   // the level whose colour the frame got at the last landing
  u8 lastTick = 0;
  u8 fallDelay = 10;  // tick changes between fall steps
  bool gameOver = false;
  ActionCode gameAction = kKeepGoing;
  KeyCode lastKey{};
};

// Plays until F1 (returns 1) or ESC (returns 2); a game over followed by any key but ESC starts
// the next game inside the same call.
ActionCode PlayStakko(Toolkit& tk, ShellState& shell, StakkoState& game);

// Flashes and removes the full rows among the four around pivotRow (row 0 is never examined);
// returns how many went.
u8 ClearFullRows(Toolkit& tk, i8 pivotRow);

// Closes the field with white rings from the outside in; true when ESC cut it short. Every other
// key pressed meanwhile is read whole and ignored.
bool GameOverCurtain(Toolkit& tk);

// The row count left-aligned and the score right-aligned on the top frame row.
void ShowScore(Toolkit& tk, u16 score, u16 lines);

}  // namespace kestrilo
