// The wall of bricks, the paddle and the serve.
#include "games/breaker/wall.h"

namespace kestrilo {

bool PixelLit(Toolkit& tk, int x, int y) {
  if (x < 0 || x >= kArenaWidth || y < 0 || y >= kArenaHeight) return true;
  return tk.GetPixel(u8(x), u8(y)) != 0;
}

void ShowHeaderNumber(Toolkit& tk, int column, int width, u16 value, bool alignRight) {
  const NumberText text = Toolkit::NumText(value);
  const int lineLength = width - int(text.size());
  const int lineColumn = alignRight ? column : column + int(text.size());
  tk.WriteAt(alignRight ? column + lineLength : column, -1, kHeaderAttr, text);
  // The line cells take the attribute the frame has on the screen (its top-left corner), raw:
  // WriteAt would map it for a monochrome screen, where the frame keeps its colour attribute.
  const ActiveWindow& w = tk.activeWindow();
  const u8 frameAttr = tk.AttrAt(w.left - 1, w.top - 1);
  for (int i = 0; i < lineLength; ++i) {
    tk.PutCell(w.left + lineColumn + i, w.top - 1, kFrameHorizontal, frameAttr);
  }
}

void DrawBrick(Toolkit& tk, int column, int row, u8 colour) {
  for (int x = kBrickWidth * column; x < kBrickWidth * (column + 1); ++x) {
    for (int y = kWallTop + 2 * row; y < kWallTop + 2 * row + 2; ++y) {
      tk.SetPixel(u8(x), u8(y), colour);
    }
  }
}

void MovePaddle(Toolkit& tk, BreakerState& game, int delta) {
  const int left = game.paddleX;
  const int right = game.paddleX + game.paddleWidth - 1;
  if (delta == 0) {
    for (int x = 0; x < kArenaWidth; ++x) {
      tk.SetPixel(u8(x), kPaddleRow, x >= left && x <= right ? kPaddleColour : 0);
    }
  } else if (delta < 0) {
    if (PixelLit(tk, left - 1, kPaddleRow)) return;  // the wall or the ball
    tk.SetPixel(u8(left - 1), kPaddleRow, kPaddleColour);
    tk.SetPixel(u8(right), kPaddleRow, 0);
    --game.paddleX;
  } else {
    if (PixelLit(tk, right + 1, kPaddleRow)) return;
    tk.SetPixel(u8(right + 1), kPaddleRow, kPaddleColour);
    tk.SetPixel(u8(left), kPaddleRow, 0);
    ++game.paddleX;
  }
}

void ServeBall(Toolkit& tk, BreakerState& game) {
  game.ballTimer = 0;
  game.gameOver = false;
  // Back up the line that leads down and to the right to column 12 of row 20, until the next
  // pixel up and to the left is a brick or the wall.
  int column = 13, row = kPaddleRow;
  while (!PixelLit(tk, column - 1, row - 1)) {
    --column;
    --row;
  }
  game.ballX = u16(column * 256);
  game.ballY = i8(row);
  game.ballDX = 256;
  game.ballDY = 1;
  game.paddleX = i8(12 - game.paddleWidth / 2);
  game.paddleMotion = 1;
  game.hitList.Clear();
  game.ballLost = false;
  MovePaddle(tk, game, 0);
  game.lastKey = tk.DiscardKeys(game.lastKey);
  tk.WaitMs(1100);
}

void StartLevel(Toolkit& tk, BreakerState& game) {
  game.lastKey = tk.DiscardKeys(game.lastKey);
  game.ceilingTouched = false;
  tk.ColorFrame(kFrameBlue);
  // The level counts one byte; past 255 the game stays on level 255 rather than wrapping to a
  // level 0 that has no entry.
  if (game.level < 255) ++game.level;
  ShowHeaderNumber(tk, kLevelColumn, kHeaderFieldWidth, game.level, false);
  tk.FillWindow(kUpperHalfBlock, 0, 0);
  if (game.level <= LevelTable.size()) {
    const LevelEntry& entry = LevelTable[game.level - 1];
    game.brickRows = entry.brickRows;
    game.ticksPerStep = entry.ticksPerStep;
    game.paddleWidth = entry.paddleWidth;
  } else {
    // Same as carrying level 8's values on, but independent of how this level was reached.
    game.brickRows = u8(tk.Random(4) + 3);
    game.ticksPerStep = LevelTable.back().ticksPerStep;
    game.paddleWidth = LevelTable.back().paddleWidth;
  }
  game.bricksLeft = i8(kBricksPerRow * game.brickRows);
  for (int r = 0; r < game.brickRows; ++r) {
    for (int c = 0; c < kBricksPerRow; ++c) {
      DrawBrick(tk, c, r, BrickColours[size_t(game.brickRows - 1 - r)]);
    }
  }
  ServeBall(tk, game);
}

}  // namespace kestrilo
