// The board on the screen: the outline, the labels, the blinking cursor and the win stripes.
#include "games/tiles/tiles.h"

namespace kestrilo {

namespace {

// One line of the outline: its left end, the three cells of each place, the joints between places
// and its right end.
struct OutlineLine {
  u8 left, fill, joint, right;
};
constexpr OutlineLine kTopLine{0xDA, 0xC4, 0xD2, 0xBF};
constexpr OutlineLine kTileLine{0xB3, 0x20, 0xBA, 0xB3};
constexpr OutlineLine kSeparatorLine{0xC6, 0xCD, 0xCE, 0xB5};
constexpr OutlineLine kBottomLine{0xC0, 0xC4, 0xD0, 0xD9};

// By window row, -1 (the border) to 7 (the border below).
constexpr std::array<OutlineLine, 9> kOutline = {kTopLine,       kTileLine,      kSeparatorLine,
                                                 kTileLine,      kSeparatorLine, kTileLine,
                                                 kSeparatorLine, kTileLine,      kBottomLine};

// The left end and four places of three cells with their joints and right end.
using OutlineText = FixedText<1 + 4 * kBoardSide>;

OutlineText TextOfLine(const OutlineLine& line) {
  OutlineText text;
  text.Append(char(line.left));
  for (int place = 0; place < kBoardSide; ++place) {
    text.Repeat(char(line.fill), 3);
    text.Append(char(place + 1 < kBoardSide ? line.joint : line.right));
  }
  return text;
}

constexpr int kStripeSteps = 26;
constexpr u16 kStripeStepMs = 40;  // one tick change

}  // namespace

FixedText<2> TileLabel(u8 tile) {
  if (tile == kGap) return FixedText<2>("  ");
  FixedText<2> label(Toolkit::NumText(tile));
  if (label.size() < 2) label.Append(' ');
  return label;
}

void DrawBoardOutline(Toolkit& tk) {
  for (size_t i = 0; i < kOutline.size(); ++i) {
    tk.WriteAt(-1, int(i) - 1, kOutlineAttr, TextOfLine(kOutline[i]));
  }
}

void DrawTiles(Toolkit& tk, const TilesState& game) {
  for (int x = 0; x < kBoardSide; ++x) {
    for (int y = 0; y < kBoardSide; ++y)
      tk.WriteAt(4 * x + 1, 2 * y, kLabelAttr, TileLabel(game.board[x][y]));
  }
}

void PaintTile(Toolkit& tk, int x, int y, u8 attribute) {
  const ActiveWindow& w = tk.activeWindow();
  const int row = w.top + 2 * y;
  for (int i = 0; i < 3; ++i) tk.SetAttrAt(w.left + 4 * x + i, row, attribute);
}

void UpdateCursor(Toolkit& tk, const TilesState& game) {
  if (game.cursorX != game.prevCursorX || game.cursorY != game.prevCursorY) {
    PaintTile(tk, game.prevCursorX, game.prevCursorY, game.tileAttr);
    PaintTile(tk, game.cursorX, game.cursorY, game.cursorAttr);
  }
  // Highlighted for the first four ticks of every eight, plain for the other four.
  const u8 t = tk.ReadTickByte() % 8;
  if (t == 0) PaintTile(tk, game.cursorX, game.cursorY, game.cursorAttr);
  if (t == 4) PaintTile(tk, game.cursorX, game.cursorY, game.tileAttr);
}

void Celebrate(Toolkit& tk, ShellState& shell) {
  // The game's screen buffer is free while the game runs: it keeps the picture meanwhile.
  tk.SaveWindow(shell.gameScreen);
  const ActiveWindow& w = tk.activeWindow();
  for (int k = 0; k < kStripeSteps; ++k) {
    tk.WaitMs(kStripeStepMs);
    for (int row = w.top - 1; row <= w.top + w.height; ++row) {
      // Each row one colour; the stripes move up one row a step.
      const u8 background = FlashColours[size_t((k + row) % int(FlashColours.size()))];
      for (int column = w.left - 1; column <= w.left + w.width; ++column) {
        const u8 foreground = tk.AttrAt(column, row) & 0x0F;
        tk.SetAttrAt(column, row, u8(background * 16 + foreground));
      }
    }
  }
  tk.RestoreWindow(shell.gameScreen);
}

}  // namespace kestrilo
