// The bat-and-ball game: its window, its state kept between visits of the popup, and the entry
// that the popup calls while the game is the current activity.
#pragma once

#include <array>

#include "shell/shell.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

using pc::i8;

// The interior is the arena of 24 x 22 pixels; the frame carries the reserve, level and score.
inline constexpr ActiveWindow kBreakerWindow{0, 6, 4, 24, 11};

// A brick by its column (0 to 7) and row (0 at the top of the wall).
struct BrickPlace {
  u8 column = 0;
  u8 row = 0;
};

// The bricks broken in one ball step, in the order broken. Three probes per step break at most
// three bricks, so a fixed array is enough.
struct HitList {
  std::array<BrickPlace, 3> bricks{};
  u8 count = 0;

  void Clear() { count = 0; }
  void Append(BrickPlace brick) {
    if (count < bricks.size()) bricks[count++] = brick;
  }
};

// One loaded copy's game, kept from one call of PlayWallBreaker to the next.
struct BreakerState {
  // --- the ball, the paddle and the wall ---
  u16 ballX = 0;  // 8.8 fixed point: the high byte, signed, is the pixel column
  i8 ballY = 0;
  i16 ballDX = 256;  // 1/256 pixel per step
  i8 ballDY = 1;
  i8 paddleX = 0;  // column of the paddle's left end
  u8 paddleWidth = 6;
  u8 paddleMotion = 1;  // 0 moving left, 1 standing, 2 moving right
  u8 brickRows = 3;
  u8 ticksPerStep = 3;
  i8 bricksLeft = 0;
  bool ceilingTouched = false;  // bricks score triple once the ball has touched the top wall
  bool ballLost = false;
  bool hitSide = false;
  bool hitVertical = false;
  bool hitDiagonal = false;
  HitList hitList;

  // --- the game ---
  u16 score = 0;
  u8 level = 0;
  i8 spareBalls = 2;  // balls in reserve besides the one in play
  u16 nextBonus = 250;
  u8 ballTimer = 0;  // ticks since the last ball step
  bool gameOver = false;
  KeyCode lastKey{};
  ActionCode gameAction = kKeepGoing;
  // The tick byte at the last tick handled. It only means something inside one call; whatever it
  // holds on entry decides merely whether the first tick is played at once or at the next change.
  u8 lastTick = 0;
};

// Plays until F1 (returns 1) or ESC (returns 2); a game over followed by any key but ESC starts
// the next game inside the same call.
ActionCode PlayWallBreaker(Toolkit& tk, ShellState& shell, BreakerState& game);

}  // namespace kestrilo
