// Number Tiles: the sliding puzzle of fifteen numbered tiles and one gap in a 4 x 4 frame. The
// player moves a blinking cursor and slides every tile between the cursor and the gap one place
// towards the gap; a solved board flashes in moving colour stripes and the next key brings a new
// puzzle.
#pragma once

#include <array>
#include <cstdint>

#include "shell/shell.h"
#include "toolkit/flash_colours.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

using pc::i8;

// The board's window: interior screen columns 6 to 20 and rows 4 to 10.
inline constexpr ActiveWindow kTilesWindow{0, 6, 4, 15, 7};

inline constexpr int kBoardSide = 4;
inline constexpr u8 kGap = 0;
// The attribute of the board outline and of the labels as written.
inline constexpr u8 kOutlineAttr = 0x70;
inline constexpr u8 kLabelAttr = 0x7E;

// One copy's game, kept from one call to the next and between visits of the popup.
struct TilesState {
  // The tile at column x, row y is board[x][y]: 1 to 15, or kGap.
  std::array<std::array<u8, kBoardSide>, kBoardSide> board{};
  i8 cursorX = 0;
  i8 cursorY = 0;
  i8 prevCursorX = 0;
  i8 prevCursorY = 0;
  u8 tileAttr = 0x7E;
  u8 cursorAttr = 0x1E;
  ActionCode gameAction = kKeepGoing;
  KeyCode lastKey{};
};

// Plays until F1 (returns 1) or ESC (returns 2, the puzzle held for the next call).
ActionCode PlayNumberTiles(Toolkit& tk, ShellState& shell, TilesState& game);

// --- the board (board.cpp) ---
void SetSolvedOrder(TilesState& game);
bool IsSolved(const TilesState& game);
// Slides every tile between place (x, y) and the gap one place towards the gap, when the place is
// in the gap's row or column and is not the gap; true when something moved.
bool SlideTiles(TilesState& game, int x, int y);
// The solved order mixed by random legal slides, at least 160 steps of two.
void ShuffleBoard(Toolkit& tk, TilesState& game);

// --- the picture (picture.cpp) ---
// The two characters of a tile's label: "  " for the gap, "5 ", "1O" for 10.
FixedText<2> TileLabel(u8 tile);
// The nine lines of the empty board, covering the window's border columns and rows.
void DrawBoardOutline(Toolkit& tk);
// Writes the sixteen labels in the plain label attribute, wiping the cursor highlight.
void DrawTiles(Toolkit& tk, const TilesState& game);
// Sets the attribute of the three cells of place (x, y), characters untouched.
void PaintTile(Toolkit& tk, int x, int y, u8 attribute);
// Moves the highlight after a cursor move and blinks it with a period of eight ticks.
void UpdateCursor(Toolkit& tk, const TilesState& game);
// Moving colour stripes over the window and its border for 26 ticks, then the board as it was.
void Celebrate(Toolkit& tk, ShellState& shell);

// --- play (tiles.cpp) ---
// The slide key: slide from the cursor, redraw, and on a solved board celebrate and make a new
// puzzle once a key is waiting.
void PlayerMove(Toolkit& tk, ShellState& shell, TilesState& game);

}  // namespace kestrilo
