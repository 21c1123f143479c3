// The ball: its probes of the pixels ahead, the bricks they break, the flash of the broken
// bricks and the bounce. Positions are 8.8 fixed point; a column is the signed high byte.
#include "games/breaker/wall.h"

namespace kestrilo {

namespace {

bool OnPaddle(const BreakerState& game, int column) {
  return column >= game.paddleX && column < game.paddleX + game.paddleWidth;
}

// A ball on the row above the paddle, over or next to it, leaves it at an angle set only by the
// paddle pixel it meets.
void DeflectOffPaddle(BreakerState& game, int column) {
  if (column < 1 || column > kArenaWidth - 2 || game.ballY != kPaddleRow - 1) return;
  const u16 next = u16(game.ballX + game.ballDX);
  const int rightEnd = game.paddleX + game.paddleWidth - 1;
  int hit;
  if (HighByte(u16(next + 200)) == game.paddleX) {
    hit = game.paddleX;
  } else if (HighByte(u16(next - 200)) == rightEnd) {
    hit = rightEnd;
  } else if (OnPaddle(game, column)) {
    hit = column;
  } else if (OnPaddle(game, HighByte(next))) {
    hit = HighByte(next);
  } else {
    return;
  }
  game.ballDX = PaddleDeflection(game.paddleWidth, hit - game.paddleX);
  game.ballDY = i8(-game.ballDY);
}

// Waits for the current tick to end, then flashes the listed bricks through the flash colours
// for one whole tick and erases them. The game does nothing else meanwhile.
void FlashBrokenBricks(Toolkit& tk, BreakerState& game) {
  const u8 before = tk.ReadTickByte();
  u8 t0;
  do {
    t0 = tk.ReadTickByte();
  } while (t0 == before);
  size_t colour = 0;
  while (tk.ReadTickByte() == t0) {
    for (u8 i = 0; i < game.hitList.count; ++i) {
      const BrickPlace& b = game.hitList.bricks[i];
      DrawBrick(tk, b.column, b.row, FlashColours[colour]);
      colour = (colour + 1) % FlashColours.size();
    }
  }
  for (u8 i = 0; i < game.hitList.count; ++i) {
    DrawBrick(tk, game.hitList.bricks[i].column, game.hitList.bricks[i].row, 0);
  }
  // The tick byte has moved on from t0, so the main loop plays the next tick at once.
  game.lastTick = t0;
}

}  // namespace

bool ProbeCell(Toolkit& tk, BreakerState& game, int x, int y) {
  const bool lit = PixelLit(tk, x, y);
  if (!lit) return false;
  if (y == kLostRow) {
    game.ballLost = true;
  } else if (y == -1 && !game.ceilingTouched) {
    game.ceilingTouched = true;
    tk.ColorFrame(kFrameRed);  // the texts on the top frame row keep their colours
  }
  if (x >= 0 && x < kArenaWidth && y >= 0 && y < kPaddleRow) {
    // Above the paddle row every lit pixel belongs to a brick: the ball is erased before the
    // probes.
    const int column = x / kBrickWidth;
    const int row = (y - kWallTop) / 2;
    const int weight = game.ceilingTouched ? 3 : 1;
    game.score = u16(game.score + weight * (game.brickRows - row));
    --game.bricksLeft;
    DrawBrick(tk, column, row, 0);  // a later probe of this step sees it free
    game.hitList.Append(BrickPlace{u8(column), u8(row)});
  }
  return true;
}

void BallStep(Toolkit& tk, BreakerState& game) {
  const int column = HighByte(game.ballX);
  tk.SetPixel(u8(column), u8(game.ballY), 0);
  game.hitList.Clear();
  DeflectOffPaddle(game, column);

  const int aheadX = HighByte(u16(game.ballX + game.ballDX));
  const int aheadY = game.ballY + game.ballDY;
  game.hitSide = ProbeCell(tk, game, aheadX, game.ballY);
  game.hitVertical = ProbeCell(tk, game, column, aheadY);
  game.hitDiagonal = ProbeCell(tk, game, aheadX, aheadY);

  if (game.hitList.count > 0) {
    ShowHeaderNumber(tk, kScoreColumn, kHeaderFieldWidth, game.score, true);
    FlashBrokenBricks(tk, game);
  }
  if (game.hitSide || game.hitVertical || game.hitDiagonal) {
    const Bounce& b = BounceSigns[game.hitSide][game.hitVertical];
    game.ballDX = i16(game.ballDX * b.dx);
    game.ballDY = i8(game.ballDY * b.dy);
  }
  game.ballX = u16(game.ballX + game.ballDX);
  game.ballY = i8(game.ballY + game.ballDY);
  if (!game.ballLost) tk.SetPixel(u8(HighByte(game.ballX)), u8(game.ballY), kBallColour);
}

}  // namespace kestrilo
