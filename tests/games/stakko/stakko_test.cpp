#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/games/stakko/stakko_fixture.h"

namespace kestrilo {
namespace {

class StakkoTest : public testing::StakkoFixture {
 protected:
  // The top frame row of a game with no rows removed and no points.
  static std::string FreshFrameRow() {
    return "\xDA"
           "O" +
           std::string(8, '\xC4') +
           "O"
           "\xBF";
  }
  // The score as the frame shows it, its last digit in the field's last column.
  std::string ShownScore(size_t length) const { return Text(18 - int(length), 2, int(length)); }
};

TEST_F(StakkoTest, NewGameShowsAnEmptyFieldAndFallsEveryTenTicks) {
  DealKinds({1});
  AtTicks(0.5, [&] {
    EXPECT_EQ(FrameRow(), FreshFrameRow());
    EXPECT_EQ(Attr(8, 2), 0x8F);
    EXPECT_EQ(Attr(17, 2), 0x8F);
    EXPECT_EQ(Attr(9, 2), 0x87);
    EXPECT_EQ(FrameAttr(), 0x87);
    EXPECT_EQ(Row(0), "000CCCC000");
    EXPECT_EQ(CountLit(), 4);
    EXPECT_TRUE(shell.GameInProgress.held());
  });
  AtTicks(9.5, [&] { EXPECT_EQ(game.pieceY, 0); });
  AtTicks(10.5, [&] {
    EXPECT_EQ(game.pieceY, 1);
    EXPECT_EQ(Row(0), "0000000000");
    EXPECT_EQ(Row(1), "000CCCC000");
  });
  AtTicks(19.5, [&] { EXPECT_EQ(game.pieceY, 1); });
  AtTicks(20.5, [&] { EXPECT_EQ(game.pieceY, 2); });
  TapAtTicks(21, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

TEST_F(StakkoTest, FirstPieceDroppedAtOnceEarnsTwentyFive) {
  for (u8 kind = 1; kind <= 7; ++kind) {
    SCOPED_TRACE(int(kind));
    shell.GameInProgress.Abandon();
    DealKinds({kind});
    TapAtTicks(0.5, "space");
    AtTicks(11.5, [&] {
      const u16 points = kind == 5 ? 24 : 25;  // kind 5 enters on row 1
      EXPECT_EQ(game.score, points);
      EXPECT_EQ(ShownScore(2), Str(Toolkit::NumText(points)));
      EXPECT_EQ(Char(8, 2), 'O');
      EXPECT_EQ(game.lines, 0);
    });
    TapAtTicks(12, "esc");
    EXPECT_EQ(Play(), kHidePopup);
    AlignToTick();
  }
}

TEST_F(StakkoTest, PieceLeftToFallToTheFloorEarnsFive) {
  DealKinds({1});
  // The 20th fall step finds the piece on the floor.
  AtTicks(199.5, [&] { EXPECT_EQ(game.score, 0); });
  AtTicks(200.5, [&] {
    EXPECT_EQ(game.score, 5);
    EXPECT_EQ(ShownScore(2),
              "\xC4"
              "5");
    EXPECT_EQ(Row(19), "000CCCC000");
  });
  TapAtTicks(201, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

// A dropped piece lies loose on the floor until the next fall step: it can still move, and only
// its last drop counts.
TEST_F(StakkoTest, DroppedPieceLiesLooseUntilTheFallStep) {
  struct Case {
    std::vector<const char*> keys;
    const char* floorRow;
    u16 score;
  };
  const Case kCases[] = {
      {{"space"}, "000CCCC000", 25},
      {{"down", "x"}, "000CCCC000", 6},  // the second drop starts from row 19
      {{"2", "left"}, "00CCCC0000", 25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys.back());
    shell.GameInProgress.Abandon();
    DealKinds({1, 6});
    for (size_t i = 0; i < c.keys.size(); ++i) TapAtTicks(0.5 + double(i), c.keys[i]);
    AtTicks(3.5, [&] { EXPECT_EQ(game.pieceY, 19); });
    AtTicks(11.5, [&] {
      EXPECT_EQ(Row(19), c.floorRow);
      EXPECT_EQ(game.score, c.score);
      EXPECT_EQ(game.pieceKind, 6);
    });
    TapAtTicks(12, "esc");
    EXPECT_EQ(Play(), kHidePopup);
    AlignToTick();
  }
}

TEST_F(StakkoTest, MovesAndTurnsIntoTheWallAreRefused) {
  struct Step {
    const char* key;
    i8 x;
    u8 rotation;
  };
  constexpr Step kSteps[] = {
      {"left", 4, 0},
      {"4", 3, 0},
      {"left", 2, 0},
      {"left", 2, 0},  // a cell would go to x =
                       // -1
      {"5", 2, 3},     // upright, two cells above the field
      {"left", 1, 3},
      {"left", 0, 3},
      {"left", 0, 3},
      {"kp5", 0, 3},  // lying again would reach
                      // x = -2
      {"6", 1, 3},
      {"kp5", 1, 3},
      {"right", 2, 3},
      {"5", 2, 2},
      {"6", 3, 2},
      {"right", 4, 2},
      {"right", 5, 2},
      {"right", 6, 2},
      {"right", 7, 2},
      {"right", 8, 2},
      {"right", 8, 2},  // a cell would go to x = 10
  };
  DealKinds({1});
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& s = kSteps[i];
    TapAtTicks(0.5 + double(i), s.key);
    AtTicks(1.25 + double(i), [&, i] {
      SCOPED_TRACE(i);
      EXPECT_EQ(game.pieceX, s.x);
      EXPECT_EQ(game.rotation, s.rotation);
      // Only the piece is on the field, at its place, falling one row every ten ticks.
      const int y = game.pieceY;
      EXPECT_EQ(y, int((double(i) + 1.25) / 10));
      if (s.rotation % 2 == 0) {
        for (int dx = -2; dx <= 1; ++dx) EXPECT_NE(Pixel(s.x + dx, y), 0);
        EXPECT_EQ(CountLit(), 4);
      } else {
        for (int dy = 0; dy <= 1; ++dy) EXPECT_NE(Pixel(s.x, y + dy), 0);
        EXPECT_EQ(CountLit(), std::min(4, y + 2));
      }
    });
  }
  TapAtTicks(0.5 + double(std::size(kSteps)), "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

// An upright kind 1 dropped into the empty last column of four nearly full rows.
TEST_F(StakkoTest, OneUprightPieceClearsFourRows) {
  struct Case {
    u16 linesBefore;
    u8 level;
    u8 frame;
    u8 fallDelay;
    u16 score;
    const char* linesShown;
  };
  const Case kCases[] = {
      {0, 0, 0x87, 10, 25, "4"},
      {6, 1, 0x81, 9, 27, "1O"},  // the tenth row raises the level at this landing
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.linesBefore);
    shell.GameInProgress.Abandon();
    DealKinds({1, 6});
    AtTicks(0.2, [&] {
      game.lines = c.linesBefore;
      PaintRow(12, "1200000000");
      PaintRow(15, "0000000AB0");
      PaintRow(16, "1234567890");
      PaintRow(17, "BCDEF12340");
      PaintRow(18, "6789ABCDE0");
      PaintRow(19, "CCCCCCCCC0");
    });
    TapAtTicks(0.5, "5");
    for (int i = 0; i < 4; ++i) TapAtTicks(1.5 + i, "right");
    TapAtTicks(5.5, "space");
    AtTicks(6, [&] {
      EXPECT_EQ(game.pieceX, 9);
      EXPECT_EQ(game.pieceY, 18);
    });
    AtTicks(19.5, [&] {
      EXPECT_EQ(game.lines, c.linesBefore + 4);
      EXPECT_EQ(game.score, c.score);
      EXPECT_EQ(game.level, c.level);
      EXPECT_EQ(game.fallDelay, c.fallDelay);
      EXPECT_EQ(FrameAttr(), c.frame);
      EXPECT_EQ(Text(8, 2, 2).substr(0, std::string(c.linesShown).size()), c.linesShown);
      EXPECT_EQ(ShownScore(2), Str(Toolkit::NumText(c.score)));
      EXPECT_EQ(Row(15), "0000000000");
      EXPECT_EQ(Row(16), "1200000000");
      EXPECT_EQ(Row(17), "0000000000");
      EXPECT_EQ(Row(18), "0000000000");
      EXPECT_EQ(Row(19), "0000000AB0");
    });
    TapAtTicks(20, "esc");
    EXPECT_EQ(Play(), kHidePopup);
    AlignToTick();
  }
}

TEST_F(StakkoTest, LevelKeyRaisesTheLevelAndTheFrameColour) {
  constexpr u8 kFrames[10] = {0x87, 0x81, 0x83, 0x82, 0x8E, 0x86, 0x8C, 0x85, 0x8D, 0x8F};
  for (int press = 1; press <= 10; ++press) {
    TapAtTicks(press - 0.5, press % 2 ? "8" : "up");
    AtTicks(press, [&, press] {
      const u8 level = u8(std::min(press, 9));
      EXPECT_EQ(game.level, level) << press;
      EXPECT_EQ(game.fallDelay, 10 - level) << press;
      EXPECT_EQ(FrameAttr(), kFrames[level]) << press;
      EXPECT_EQ(Attr(7, 2), kFrames[level]) << press;
      EXPECT_EQ(Attr(8, 2), 0x8F) << press;  // the numbers keep their colour
    });
  }
  TapAtTicks(10.5, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

TEST_F(StakkoTest, LevelKeyStartsFromTheLevelOfTheRemovedRows) {
  AtTicks(0.2, [&] {
    game.lines = 50;
    game.chosenLevel = 2;
  });
  TapAtTicks(0.5, "up");
  AtTicks(1.5, [&] {
    EXPECT_EQ(game.level, 6);
    EXPECT_EQ(game.chosenLevel, 6);
    EXPECT_EQ(FrameAttr(), 0x8C);
  });
  TapAtTicks(2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

TEST_F(StakkoTest, EscHoldsTheGameAndTheNextCallResumesIt) {
  FillScreen();
  const std::string before = Page();
  DealKinds({1, 3});
  TapAtTicks(0.5, "up");  // level 1: a fall step every 9 ticks
  TapAtTicks(1.5, "space");
  TapAtTicks(9.5, "left");  // the kind 3 piece, after the landing at tick 9
  TapAtTicks(10, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
  EXPECT_TRUE(shell.GameInProgress.held());
  const StakkoState held = game;
  ASSERT_EQ(held.score, 27);
  ASSERT_EQ(held.pieceKind, 3);
  ASSERT_EQ(held.pieceX, 3);
  const GameScreen picture = shell.gameScreen;

  PutKeyWord(0x4B00);  // a left arrow still waiting when the game comes back
  AtTicks(0.2, [&] {
    SaveBuffer now{};
    tk->SaveWindow(now);
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 12 * 12 * 2, picture.begin()));
    EXPECT_EQ(FrameAttr(), 0x81);
    EXPECT_EQ(ShownScore(2), "27");
    EXPECT_EQ(Row(19), "000CCCC000");
    EXPECT_EQ(Row(0), "00EEE00000");
    EXPECT_EQ(Row(1), "0000E00000");
    EXPECT_EQ(game.pieceX, 3);
    EXPECT_EQ(game.score, 27);
    EXPECT_EQ(game.level, 1);
  });
  TapAtTicks(0.5, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
}

TEST_F(StakkoTest, F1LeavesTheGameAndTheNextCallStartsANewOne) {
  DealKinds({1, 3});
  TapAtTicks(0.5, "up");
  TapAtTicks(1.5, "space");
  TapAtTicks(10, "f1");
  EXPECT_EQ(Play(), kBackToMenu);
  ASSERT_EQ(game.score, 27);
  shell.GameInProgress.Abandon();  // as the menu does

  DealKinds({6});
  AtTicks(0.2, [&] {
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.lines, 0);
    EXPECT_EQ(game.level, 0);
    EXPECT_EQ(FrameRow(), FreshFrameRow());
    EXPECT_EQ(FrameAttr(), 0x87);
    EXPECT_EQ(CountLit(), 4);
    EXPECT_EQ(Row(0), "0000990000");
    EXPECT_EQ(Row(19), "0000000000");
  });
  TapAtTicks(0.5, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

}  // namespace
}  // namespace kestrilo
