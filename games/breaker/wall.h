// The arena of the bat-and-ball game: the wall of bricks, the paddle, the ball in 8.8 fixed point,
// the probes that break bricks and bounce the ball, and the serve.
//
// The screen is the playing field: pixels are read back with GetPixel. The ring one step outside
// the 24 x 22 arena is the wall, decided by position alone, so colour and monochrome screens
// behave alike.
#pragma once

#include <array>

#include "games/breaker/breaker.h"
#include "toolkit/flash_colours.h"

namespace kestrilo {

inline constexpr int kArenaWidth = 24;
inline constexpr int kArenaHeight = 22;
inline constexpr int kPaddleRow = 21;
inline constexpr int kLostRow = 22;  // below the paddle: a probe here loses the ball
inline constexpr int kWallTop = 4;   // the first pixel row of bricks
inline constexpr int kBrickWidth = 3;
inline constexpr int kBricksPerRow = 8;

inline constexpr u8 kBallColour = 15;
inline constexpr u8 kPaddleColour = 14;
inline constexpr u8 kFrameBlue = 0x81;
inline constexpr u8 kFrameRed = 0x8C;
inline constexpr u8 kHeaderAttr = 0x8F;

struct LevelEntry {
  u8 brickRows;
  u8 ticksPerStep;
  u8 paddleWidth;
};

// Levels 1 to 8; later levels keep the speed and paddle of level 8 and draw their rows at random.
inline constexpr std::array<LevelEntry, 8> LevelTable = {{
    {3, 3, 6},
    {5, 3, 4},
    {2, 2, 6},
    {4, 2, 4},
    {6, 2, 4},
    {2, 1, 4},
    {4, 1, 4},
    {6, 1, 4},
}};

// Brick colours by row counted from the bottom row of the wall: light blue, light cyan, light
// green, yellow, light red, light magenta.
inline constexpr std::array<u8, 6> BrickColours = {9, 11, 10, 14, 12, 13};

// The new ballDX after a paddle hit, by the hit column's offset from the paddle's left end: the
// outer pixels send the ball off at 45 degrees, the inner ones more steeply.
inline constexpr std::array<i16, 4> PaddleDeflection4 = {-256, -128, 128, 256};
inline constexpr std::array<i16, 6> PaddleDeflection6 = {-256, -128, -64, 64, 128, 256};

constexpr i16 PaddleDeflection(u8 paddleWidth, int offset) {
  return paddleWidth == 4 ? PaddleDeflection4[size_t(offset)] : PaddleDeflection6[size_t(offset)];
}

struct Bounce {
  i8 dx;
  i8 dy;
};

// Factors for (ballDX, ballDY) after a step in which a probe hit, by [hitSide][hitVertical].
// With neither, only the diagonal probe hit: the ball turns back the way it came.
inline constexpr Bounce BounceSigns[2][2] = {
    {{-1, -1}, {+1, -1}},
    {{-1, +1}, {-1, -1}},
};

// The high byte of a 16-bit value as a signed number: -256 to -1 give -1.
constexpr i8 HighByte(u16 value) {
  return i8(u8(value >> 8));
}

// Writes a number into its field of the top frame row, left- or right-aligned, and gives the rest
// of the field back to the frame line in the frame's current colour, so that a number that got
// shorter leaves no digits behind.
void ShowHeaderNumber(Toolkit& tk, int column, int width, u16 value, bool alignRight);
inline constexpr int kHeaderFieldWidth = 5;
inline constexpr int kReserveColumn = 0;
inline constexpr int kLevelColumn = 14;
inline constexpr int kScoreColumn = 19;

// Whether (x, y) is the wall around the arena or a pixel that is not 0. No side effects.
bool PixelLit(Toolkit& tk, int x, int y);

void DrawBrick(Toolkit& tk, int column, int row, u8 colour);
// 0 repaints the paddle row; -1 or +1 moves the paddle a pixel unless the wall or the ball is
// in the way.
void MovePaddle(Toolkit& tk, BreakerState& game, int delta);
// Whether (x, y) is lit; breaks the brick there, or notes a lost ball or the first touch of the
// top wall.
bool ProbeCell(Toolkit& tk, BreakerState& game, int x, int y);
// A new ball below the lowest bricks, the paddle centred, then a pause.
void ServeBall(Toolkit& tk, BreakerState& game);
// The next level's wall, then a serve.
void StartLevel(Toolkit& tk, BreakerState& game);
// One step of the ball: paddle deflection, probes, the flash of broken bricks, the bounce.
void BallStep(Toolkit& tk, BreakerState& game);

}  // namespace kestrilo
