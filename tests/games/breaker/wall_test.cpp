// The arena of the bat-and-ball game: levels, the serve, the ball's bounces and deflections, the
// probes that break bricks, and the flash.
#include <gtest/gtest.h>

#include <set>

#include "tests/games/breaker/breaker_fixture.h"

namespace kestrilo {
namespace {

// Drives the arena functions directly and checks the fields of the game state as well as what is
// read back from the screen. Each test opens the arena, then lets StartLevel set up a serve or
// places ball, paddle and bricks by hand. The ball's column is fixed point with 256 units to a
// pixel, its row a whole number. A step probes the cells ahead, turns the speeds and then moves,
// so expected positions already include the turn.
class WallTest : public testing::BreakerFixture {};

TEST_F(WallTest, LevelOneServesBelowTheWallTowardsThePaddle) {
  OpenArena(3);
  game.level = 0;
  const uint64_t start = TicksNow();
  StartLevel(*tk, game);
  EXPECT_GE(TicksNow() - start, 21u);  // the serve pauses 1100 ms before play
  EXPECT_LE(TicksNow() - start, 22u);
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(game.brickRows, 3);
  EXPECT_EQ(game.ticksPerStep, 3);
  EXPECT_EQ(game.bricksLeft, 24);
  EXPECT_EQ(Header(14, 1), "1");
  EXPECT_EQ(Attr(5, 3), 0x81);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(BrickColour(c, 0), 10) << c;  // three rows: the top one is light green
    EXPECT_EQ(BrickColour(c, 2), 9) << c;   // the bottom row is always light blue
  }
  // The ball's row is still empty although ballY is 10: the serve only sets the position, and
  // stepping the ball draws it.
  EXPECT_EQ(Row(10), "000000000000000000000000");
  EXPECT_EQ(Row(21), "000000000EEEEEE000000000");  // paddle centred on 9 to 14
  EXPECT_EQ(game.ballX, 2 * 256);
  EXPECT_EQ(game.ballY, 10);
  EXPECT_EQ(game.ballDX, 256);
  EXPECT_EQ(game.ballDY, 1);
  EXPECT_EQ(game.paddleMotion, 1);

  for (int i = 0; i < 10; ++i) BallStep(*tk, game);
  EXPECT_EQ(HighByte(game.ballX), 12);
  EXPECT_EQ(game.ballY, 20);
  EXPECT_EQ(Pixel(12, 20), kBallColour);
  BallStep(*tk, game);  // offset 3 of the paddle of six
  EXPECT_EQ(game.ballDX, 64);
  EXPECT_EQ(game.ballDY, -1);
  // The new speed already counts in this step: 64/256 of a pixel to the right and one row up.
  EXPECT_EQ(game.ballX, 12 * 256 + 64);
  EXPECT_EQ(game.ballY, 19);
  EXPECT_EQ(Pixel(12, 20), 0);
  EXPECT_EQ(Pixel(12, 19), kBallColour);
}

TEST_F(WallTest, ServeStartsBelowTheLowestBricksOrAtTheLeftWall) {
  struct Case {
    u8 levelBefore;
    u8 rows;
    int ballColumn, ballRow, paddleX;
  };
  // With r brick rows the ball starts in column 2r - 4 and row 4 + 2r, the first row below the
  // wall: five rows give (6, 14), two give (0, 8). A centred paddle starts at (24 - width) / 2,
  // which is 10 for four pixels and 9 for six.
  for (const Case& c : {Case{1, 5, 6, 14, 10}, Case{2, 2, 0, 8, 9}, Case{4, 6, 8, 16, 10}}) {
    OpenArena(3);
    game.level = c.levelBefore;
    StartLevel(*tk, game);
    EXPECT_EQ(game.brickRows, c.rows) << int(c.levelBefore);
    EXPECT_EQ(game.ballX, c.ballColumn * 256) << int(c.levelBefore);
    EXPECT_EQ(game.ballY, c.ballRow) << int(c.levelBefore);
    EXPECT_EQ(game.paddleX, c.paddleX) << int(c.levelBefore);
  }
}

TEST_F(WallTest, LevelNineOnDrawsThreeToSixRowsAtFullSpeed) {
  tk->randomSeed = 12345;
  std::set<int> seen;
  OpenArena(3);
  for (int i = 0; i < 24; ++i) {
    // StartLevel counts the level up itself, so 8 is put back before each draw.
    game.level = 8;
    StartLevel(*tk, game);
    const int rows = game.brickRows;
    ASSERT_GE(rows, 3);
    ASSERT_LE(rows, 6);
    seen.insert(rows);
    EXPECT_EQ(game.level, 9);
    EXPECT_EQ(game.ticksPerStep, 1);
    EXPECT_EQ(game.paddleWidth, 4);
    EXPECT_EQ(game.bricksLeft, 8 * rows);
    EXPECT_EQ(BrickColour(7, rows - 1), 9);
    // The colour table runs from the bottom row upwards, so the top one of three rows takes entry
    // 2.
    EXPECT_EQ(BrickColour(0, 0), BrickColours[size_t(rows - 1)]);
    EXPECT_EQ(Row(4 + 2 * rows), "000000000000000000000000");
  }
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));

  game.level = 255;  // the byte does not wrap to a level without an entry
  StartLevel(*tk, game);
  EXPECT_EQ(game.level, 255);
  EXPECT_EQ(Header(14, 3), "255");
  EXPECT_GE(game.brickRows, 3);
}

TEST_F(WallTest, BounceTurnsTheSidesThatWereHit) {
  struct Case {
    const char* name;
    bool brick;  // brick (1, 2) drawn: pixels 3 to 5 of rows 8 and 9
    int ballX, ballY, dx, dy;
    int wantDX, wantDY, wantColumn, wantRow;
  };
  // A step probes the cell beside the ball, the one above or below it, and the diagonal one. From
  // (2, 10) going right and up these are (3, 10), (2, 9) and (3, 9); only the last lies in the
  // brick, so both speeds turn and the ball ends at (1, 11). From (4, 10) a speed of 64 stays in
  // column 4, so the brick is straight above and only the vertical speed turns.
  const Case cases[] = {
      {"only the diagonal probe", true, 2 * 256, 10, 256, -1, -256, 1, 1, 11},
      {"side probe", true, 2 * 256, 8, 256, 1, -256, 1, 1, 9},
      {"vertical probe", true, 4 * 256, 10, 64, -1, 64, 1, 4, 11},
      {"side and vertical: the top right corner", false, 23 * 256, 0, 256, -1, -256, 1, 22, 1},
      {"nothing in the way", false, 10 * 256, 15, -128, 1, -128, 1, 9, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenArena(3);
    game = BreakerState{};
    game.brickRows = 3;
    game.bricksLeft = 1;
    if (c.brick) DrawBrick(*tk, 1, 2, 9);
    PlaceBall(c.ballX, c.ballY, c.dx, c.dy);
    BallStep(*tk, game);
    EXPECT_EQ(game.ballDX, c.wantDX);
    EXPECT_EQ(game.ballDY, c.wantDY);
    EXPECT_EQ(HighByte(game.ballX), c.wantColumn);
    EXPECT_EQ(game.ballY, c.wantRow);
    EXPECT_EQ(Pixel(c.wantColumn, c.wantRow), kBallColour);
    EXPECT_EQ(Pixel(HighByte(u16(c.ballX)), c.ballY), 0);
    if (c.brick) {
      EXPECT_EQ(game.bricksLeft, 0);
      EXPECT_EQ(BrickColour(1, 2), 0);
    }
  }
}

// The column has to be rounded down: 64 - 128 is -64, which is column -1, whereas dividing towards
// zero would give column 0 and miss the wall.
TEST_F(WallTest, QuarterPixelFromTheLeftWallTurnsRight) {
  OpenArena(3);
  PlaceBall(64, 15, -128, 1);  // column 0; the next position is column -1, the wall
  BallStep(*tk, game);
  EXPECT_EQ(game.ballDX, 128);
  EXPECT_EQ(game.ballDY, 1);
  EXPECT_EQ(game.ballX, 192);
  EXPECT_EQ(game.ballY, 16);
  EXPECT_EQ(Pixel(0, 16), kBallColour);
  EXPECT_EQ(Attr(5, 4 + 8), 0x81);  // nothing drawn on the frame
}

TEST_F(WallTest, TopWallTriplesLaterBricksAndTurnsTheFrameRed) {
  OpenArena(3);
  DrawWall();
  tk->WriteAt(8, -1, kHeaderAttr, "Level");
  game.score = 0;
  EXPECT_TRUE(ProbeCell(*tk, game, 0, 9));  // bottom row, before the touch: 1 point
  EXPECT_EQ(game.score, 1);
  EXPECT_EQ(Attr(5, 3), 0x81);
  EXPECT_TRUE(ProbeCell(*tk, game, 5, -1));
  EXPECT_TRUE(game.ceilingTouched);
  EXPECT_EQ(Attr(5, 3), 0x8C);
  EXPECT_EQ(Attr(30, 15), 0x8C);
  EXPECT_EQ(Attr(20, 3), 0x8C);             // a frame line cell of the top row
  EXPECT_EQ(HeaderAttr(8), 0x8F);           // the text keeps its colour
  // A brick is worth its row counted from the bottom, here 3, and three times that after the
  // touch, so 1 + 9 makes 10. Bricks are three pixels wide, so pixel (3, 4) belongs to brick (1,
  // 0).
  EXPECT_TRUE(ProbeCell(*tk, game, 3, 4));  // top row: 3 x 3 points
  EXPECT_EQ(game.score, 10);
  EXPECT_EQ(game.bricksLeft, 22);
  EXPECT_EQ(BrickColour(0, 2), 0);
  EXPECT_EQ(BrickColour(1, 0), 0);
  EXPECT_FALSE(ProbeCell(*tk, game, 3, 4));  // broken bricks are free
  EXPECT_EQ(game.score, 10);
  EXPECT_EQ(game.hitList.count, 2);
  EXPECT_FALSE(game.ballLost);
}

TEST_F(WallTest, ProbesOfRowTwentyTwoLoseTheBallEvenAtTheCorners) {
  OpenArena(3);
  // Columns -1 and 24 lie beyond the side walls too, so there the bottom has to win over the
  // sides.
  for (int x : {-1, 0, 12, 23, 24}) {
    game.ballLost = false;
    EXPECT_TRUE(ProbeCell(*tk, game, x, 22)) << x;
    EXPECT_TRUE(game.ballLost) << x;
  }
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.hitList.count, 0);
}

TEST_F(WallTest, ThreeBricksInOneStepScoreFlashTogetherAndShowOnce) {
  OpenArena(4);
  DrawWall();
  DrawBrick(*tk, 0, 3, 0);  // a hole in the bottom row holds the ball
  game.bricksLeft = 31;
  game.score = 8;
  tk->WriteAt(23, -1, kHeaderAttr, "8");
  PlaceBall(2 * 256, 10, 256, -1);

  AlignToTick();
  const u8 tickAtCall = tk->ReadTickByte();
  const uint64_t start = TicksNow();
  // The check runs while BallStep is waiting, so it must be queued before the call; the flag
  // proves that it ran at all.
  bool checked = false;
  AtTick(1, [&] {  // the flash runs from the next tick to the one after
    checked = true;
    std::set<int> colours(FlashColours.begin(), FlashColours.end());
    for (auto [c, r] : {std::pair{1, 3}, std::pair{0, 2}, std::pair{1, 2}}) {
      EXPECT_TRUE(colours.count(BrickColour(c, r))) << c << "," << r;
    }
    EXPECT_EQ(Header(22, 2), "13");
  });
  BallStep(*tk, game);
  EXPECT_TRUE(checked);
  EXPECT_EQ(TicksNow() - start, 2u);
  // Two ticks have passed but lastTick is one ahead, so the clock is already a tick past it on
  // return. The cast follows the byte's wrap at 256.
  EXPECT_EQ(game.lastTick, u8(tickAtCall + 1));

  // Side (1, 3): 1 point; vertical (0, 2) and diagonal (1, 2): 2 points each.
  EXPECT_EQ(game.score, 13);
  EXPECT_EQ(game.bricksLeft, 28);
  ASSERT_EQ(game.hitList.count, 3);
  EXPECT_EQ(game.hitList.bricks[0].column, 1);
  EXPECT_EQ(game.hitList.bricks[0].row, 3);
  EXPECT_EQ(game.hitList.bricks[1].column, 0);
  EXPECT_EQ(game.hitList.bricks[1].row, 2);
  EXPECT_EQ(game.hitList.bricks[2].column, 1);
  EXPECT_EQ(game.hitList.bricks[2].row, 2);
  EXPECT_EQ(BrickColour(1, 3), 0);
  EXPECT_EQ(BrickColour(0, 2), 0);
  EXPECT_EQ(BrickColour(1, 2), 0);
  EXPECT_EQ(Header(22, 2), "13");
  EXPECT_EQ(HeaderAttr(22), 0x8F);
  EXPECT_EQ(Header(19, 3), "\xC4\xC4\xC4");
  EXPECT_EQ(game.ballDX, -256);  // side and vertical: both turn
  EXPECT_EQ(game.ballDY, 1);
  EXPECT_EQ(Pixel(1, 11), kBallColour);

  BallStep(*tk, game);  // a step that breaks nothing starts an empty list
  EXPECT_EQ(game.hitList.count, 0);
}

TEST_F(WallTest, HeaderNumbersThatGetShorterLeaveNoDigitsBehind) {
  OpenArena(3);
  // The last argument aligns to the right: the first field starts at column 0, the second ends at
  // column 23. Zero is drawn as the letter O.
  ShowHeaderNumber(*tk, 0, 5, 10, false);
  ShowHeaderNumber(*tk, 19, 5, 65535, true);
  EXPECT_EQ(Header(0, 5), "1O\xC4\xC4\xC4");
  EXPECT_EQ(Header(19, 5), "65535");
  tk->ColorFrame(kFrameRed);  // the frame line takes the red of the frame
  ShowHeaderNumber(*tk, 0, 5, 9, false);
  ShowHeaderNumber(*tk, 19, 5, 12, true);
  EXPECT_EQ(Header(0, 5), "9\xC4\xC4\xC4\xC4");
  EXPECT_EQ(HeaderAttr(0), 0x8F);
  EXPECT_EQ(HeaderAttr(1), 0x8C);
  // The literal is split because the hex escape would otherwise swallow the digits 1 and 2.
  EXPECT_EQ(Header(19, 5),
            "\xC4\xC4\xC4"
            "12");
  EXPECT_EQ(HeaderAttr(21), 0x8C);
  EXPECT_EQ(HeaderAttr(22), 0x8F);
}

TEST_F(WallTest, PaddleDeflectsByTheColumnItMeets) {
  struct Case {
    const char* name;
    int paddleX, width, ballX, dx;
    int wantDX, wantDY;
  };
  // On inner pixels the column the ball stands in picks the speed, not the one it heads for:
  // column 13 on a paddle from 9 is offset 4 and gives 128, while offset 3 gives 64. The ends are
  // judged by the next position, ballX + dx: 8 * 256 - 199 - 256 plus 256 is 199 units short of
  // the left end and still a hit.
  const Case cases[] = {
      {"left end at the left wall", 0, 6, 256, -256, -256, -1},
      {"left end, next position just left of it", 10, 4, 9 * 256 + 128, 128, -256, -1},
      {"right end, next position beside it", 10, 4, 15 * 256, -256, 256, -1},
      {"inner pixel of four", 10, 4, 11 * 256, 0x40, -128, -1},
      {"inner pixel of six", 9, 6, 13 * 256, -64, 128, -1},
      {"missed", 10, 4, 5 * 256, 256, 256, 1},
      // The ends reach out 200/256 of a pixel for the next position.
      {"next position 199/256 left of the left end", 8, 6, 8 * 256 - 199 - 256, 256, -256, -1},
      {"next position 201/256 left of the left end", 8, 6, 8 * 256 - 201 - 256, 256, 256, 1},
      {"next position 199/256 right of the right end", 8, 6, 14 * 256 + 199 + 256, -256, 256, -1},
      {"next position 201/256 right of the right end", 8, 6, 14 * 256 + 201 + 256, -256, -256, 1},
      {"column 0 only bounces", 0, 4, 0, 64, 64, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenArena(3);
    game = BreakerState{};
    PlacePaddle(c.paddleX, c.width);
    PlaceBall(c.ballX, 20, c.dx, 1);
    BallStep(*tk, game);
    EXPECT_EQ(game.ballDX, c.wantDX);
    EXPECT_EQ(game.ballDY, c.wantDY);
    // Even a miss does not lose the ball yet: this step ends in row 21, and the loss comes with a
    // probe of row 22.
    EXPECT_FALSE(game.ballLost);
  }
}

TEST_F(WallTest, PaddleStopsAtTheWallsAndAtTheBall) {
  OpenArena(3);
  PlacePaddle(0, 4);
  // Pixel row 21 is the lower half of screen row 14, and column 5 is the frame beside pixel 0,
  // which a paddle moved too far would overwrite.
  const u8 frameChar = Char(5, 14), frameAttr = Attr(5, 14);
  MovePaddle(*tk, game, -1);
  EXPECT_EQ(game.paddleX, 0);
  EXPECT_EQ(Row(21), "EEEE00000000000000000000");
  EXPECT_EQ(Char(5, 14), frameChar);
  EXPECT_EQ(Attr(5, 14), frameAttr);
  MovePaddle(*tk, game, 1);
  EXPECT_EQ(game.paddleX, 1);
  EXPECT_EQ(Row(21), "0EEEE0000000000000000000");
  tk->SetPixel(5, 21, kBallColour);  // the ball beside the paddle
  MovePaddle(*tk, game, 1);
  EXPECT_EQ(game.paddleX, 1);
  PlacePaddle(20, 4);
  MovePaddle(*tk, game, 1);
  EXPECT_EQ(game.paddleX, 20);
  EXPECT_EQ(Row(21), "00000000000000000000EEEE");
  EXPECT_EQ(Attr(30, 14), frameAttr);
}

}  // namespace
}  // namespace kestrilo
