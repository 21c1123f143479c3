/*
 * Checks the arena helpers of the cycles game on a modelled PC: which cells block a cycle, how
 * distance wraps in a byte, and what a new duel resets, keeps and draws. StartDuel returns only
 * after its pause, so whatever must happen during the pause goes on the timeline beforehand.
 * Pixels are half cells: pixel rows 2r and 2r+1 share text row r of the window.
 */
#include "games/cycles/arena.h"

#include <gtest/gtest.h>

#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

class CyclesArenaTest : public ModelFixture {
 protected:
  void SetUp() override {
    UseTestWindow(*tk, kCyclesWindow);
    // Half blocks with attribute 0 make every arena pixel free, which the tests below take as
    // their starting point.
    tk->FillWindow(kUpperHalfBlock, 0, 0);
  }
};

TEST_F(CyclesArenaTest, OutsideTheArenaIsBlockedWithoutLookingAtTheScreen) {
  // The cells around the arena read as free pixels, so only the bounds can block there.
  for (int row = 3; row <= 16; ++row) {
    for (int col = 5; col <= 29; ++col) tk->PutCell(col, row, kUpperHalfBlock, 0);
  }
  // 255 is -1 as an unsigned byte, so this proves that the column left of the arena reads as free.
  ASSERT_EQ(tk->GetPixel(255, 5), 0);
  // One step past each edge, then past two corners; the arena spans x 0 to 22 and y 0 to 23.
  for (auto [x, y] : {std::pair{-1, 5}, {23, 5}, {5, -1}, {5, 24}, {-1, -1}, {23, 24}}) {
    EXPECT_TRUE(CellBlocked(*tk, i8(x), i8(y))) << x << "," << y;
  }
  EXPECT_FALSE(CellBlocked(*tk, 0, 0));
  EXPECT_FALSE(CellBlocked(*tk, 22, 23));
  tk->SetPixel(22, 23, kPlayerColour);
  EXPECT_TRUE(CellBlocked(*tk, 22, 23));
  EXPECT_FALSE(CellBlocked(*tk, 22, 22));  // the upper half of the same cell
}

TEST_F(CyclesArenaTest, DistanceCountsMinusOneAs255AndKeepsEightBits) {
  struct Case {
    int x1, y1, x2, y2, distance;
  };
  // With -1 taken as 255, the fourth case gives 255 - 11 = 244, and the last wrapping one 465 -
  // 256 = 209.
  constexpr Case kCases[] = {
      {3, 4, 1, 1, 5},       {1, 1, 3, 4, 5},       {11, 2, 11, 21, 19},
      {-1, 10, 11, 10, 244}, {-1, 10, 2, 15, 2},     // 253 + 5 wraps to 2
      {5, -1, 5, 23, 232},   {22, 23, -1, -1, 209},  // 233 + 232 wraps
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Distance(i8(c.x1), i8(c.y1), i8(c.x2), i8(c.y2)), c.distance)
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(CyclesArenaTest, StartDuelClearsTheArenaAndShowsReadyForAMoment) {
  CyclesState game;
  game.baseInterval = 3;
  game.lastTurn = -1;
  game.opponentCrashed = game.playerCrashed = true;
  game.decisionCount = 70;
  game.randomRange = 30;
  game.straightRun = 4;
  tk->SetPixel(0, 0, 9);
  tk->SetPixel(11, 10, 9);  // under the message
  TapIn(0, "x");
  // Gives the tap time to arrive before the duel starts; this earlier key ends up in lastKey,
  // while the one sent during the pause stays queued.
  RunMs(5);
  // Ticks, not milliseconds: the pause is a count of tick changes.
  const uint64_t start = pc->TicksDelivered();
  const int64_t tickNs = pc::Machine::TickTimeNs(start + 11) - pc::Machine::TickTimeNs(start + 10);
  // During the pause: kept for the first step of the duel.
  timeline.At(pc::Machine::TickTimeNs(start + 10) + tickNs / 2, [&] {
    pc::Send(*pc, pc::TapBytes(*pc::ParseChord("y")));
    EXPECT_EQ(Text(15, 9, 6), "READY!");
    EXPECT_EQ(Attr(15, 9), 0x0E);
    EXPECT_EQ(tk->GetPixel(0, 0), 0);
    EXPECT_EQ(tk->GetPixel(11, 21), kPlayerColour);
    EXPECT_EQ(tk->GetPixel(11, 2), kOpponentColour);
  });
  StartDuel(*tk, game);
  EXPECT_GE(pc->TicksDelivered() - start, 20u);  // 1100 ms
  EXPECT_LE(pc->TicksDelivered() - start, 22u);
  EXPECT_EQ(game.lastKey, CharacterKey('x'));
  ASSERT_TRUE(tk->KeyPressed());
  EXPECT_EQ(tk->GetKey(), CharacterKey('y'));
  // The six letters cover x 9 to 14 on text row 5, hence pixel rows 10 and 11.
  for (u8 x = 9; x <= 14; ++x) {
    EXPECT_EQ(tk->GetPixel(x, 10), 0);
    EXPECT_EQ(tk->GetPixel(x, 11), 0);
  }
  EXPECT_EQ(game.playerX, 11);
  EXPECT_EQ(game.playerY, 21);
  EXPECT_EQ(game.playerHeading, 0);
  EXPECT_EQ(game.opponentX, 11);
  EXPECT_EQ(game.opponentY, 2);
  EXPECT_EQ(game.playerTimer, 0);
  // One short of baseInterval 3, while playerInterval is twice it.
  EXPECT_EQ(game.opponentTimer, 2);
  EXPECT_EQ(game.playerInterval, 6);
  EXPECT_EQ(game.straightRun, 0);
  EXPECT_EQ(game.decisionCount, 0);
  EXPECT_EQ(game.randomRange, 10);
  EXPECT_FALSE(game.playerCrashed);
  EXPECT_FALSE(game.opponentCrashed);
  EXPECT_EQ(game.lastTurn, -1);  // kept from duel to duel
}

TEST_F(CyclesArenaTest, TheOpponentStartsRightDownOrLeftNeverUp) {
  CyclesState game;
  int seen[4] = {};
  // A fixed seed makes the 60 draws repeatable, so the loose lower bounds below cannot fail by
  // chance.
  tk->randomSeed = 99;
  for (int i = 0; i < 60; ++i) {
    StartDuel(*tk, game);
    // Must be fatal, since the heading indexes seen next.
    ASSERT_GE(game.opponentHeading, 0);
    ASSERT_LE(game.opponentHeading, 3);
    ++seen[game.opponentHeading];
  }
  EXPECT_EQ(seen[0], 0);
  EXPECT_GT(seen[1], 5);
  EXPECT_GT(seen[2], 5);
  EXPECT_GT(seen[3], 5);
}

class CyclesArenaMonoTest : public ModelFixture {
 protected:
  CyclesArenaMonoTest() : ModelFixture(pc::MachineConfig{.videoMode = 7}) {}
};

TEST_F(CyclesArenaMonoTest, ReadyIsErasedToEmptyMonochromeCells) {
  tk->OpenWindow<kCyclesWindow>(tk->saveBuffer, 9, 8);
  CyclesState game;
  StartDuel(*tk, game);
  // Here the message gives way to spaces, not half blocks.
  EXPECT_EQ(Text(15, 9, 6), "      ");
  EXPECT_EQ(Attr(15, 9), 0x0F);
  EXPECT_EQ(tk->GetPixel(11, 21), 1);
  // The frame reads as free pixels in this mode; only the bounds keep the cycles in.
  EXPECT_EQ(tk->GetPixel(255, 0), 0);
  EXPECT_TRUE(CellBlocked(*tk, -1, 0));
  EXPECT_TRUE(CellBlocked(*tk, 0, 24));
}

}  // namespace
}  // namespace kestrilo
