// The game loop of the bat-and-ball game: the header, the keys that steer the paddle, extra and
// lost balls, levels, game over and hiding and resuming the game. Times count timer ticks from
// the moment the test schedules them.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/games/breaker/breaker_fixture.h"

namespace kestrilo {
namespace {

const std::string kFrameLine = "\xC4\xC4\xC4\xC4";

class BreakerTest : public testing::BreakerFixture {
 protected:
  ActionCode Play() { return PlayWallBreaker(*tk, shell, game); }

  void ExpectFreshHeader() {
    EXPECT_EQ(Header(0, 1), "2");
    EXPECT_EQ(HeaderAttr(0), 0x8F);
    EXPECT_EQ(Header(1, 4), kFrameLine);
    EXPECT_EQ(HeaderAttr(1), 0x81);
    EXPECT_EQ(Header(8, 5), "Level");
    EXPECT_EQ(HeaderAttr(8), 0x8F);
    EXPECT_EQ(Header(14, 1), "1");
    EXPECT_EQ(Header(15, 4), kFrameLine);
    EXPECT_EQ(Header(19, 4), kFrameLine);
    EXPECT_EQ(HeaderAttr(19), 0x81);
    EXPECT_EQ(Header(23, 1), "O");
    EXPECT_EQ(HeaderAttr(23), 0x8F);
  }
  // Moves the paddle away soon after the serve, so that the ball is lost at its first pass.
  void MissTheBall(int64_t ticksFromNow) { TapAtTick(ticksFromNow, "4"); }
  bool Prompted() const { return ArenaText(4, 6, 16) == "Press any key..."; }
};

TEST_F(BreakerTest, NewGameShowsTheHeaderAndLeavesWithEscOrF1) {
  struct Case {
    const char* key;
    ActionCode result;
  };
  for (const Case& c : {Case{"esc", kHidePopup}, Case{"f1", kBackToMenu}}) {
    SCOPED_TRACE(c.key);
    shell.GameInProgress.Abandon();
    game = BreakerState{};
    FillScreen();
    const std::string before = Page();
    bool checked = false;
    AtTick(26, [&] {
      checked = true;
      ExpectFreshHeader();
      EXPECT_EQ(Attr(5, 3), 0x81);
      EXPECT_EQ(Attr(30, 15), 0x81);
      EXPECT_TRUE(shell.GameInProgress.held());
      EXPECT_EQ(game.level, 1);
      EXPECT_EQ(Row(21), "000000000EEEEEE000000000");
      EXPECT_EQ(Pixel(HighByte(game.ballX), game.ballY), kBallColour);  // in play after the serve
    });
    TapAtTick(27, c.key);
    EXPECT_EQ(Play(), c.result);
    EXPECT_TRUE(checked);
    EXPECT_EQ(Page(), before);
    EXPECT_TRUE(shell.GameInProgress.held());
    EXPECT_EQ(game.gameAction, c.result);
  }
}

TEST_F(BreakerTest, ExtraBallAtTwoHundredFiftyAndTheNextAtFiveHundred) {
  AtTick(1, [&] { game.ticksPerStep = 255; });  // the ball stays where it is
  AtTick(25, [&] { game.score = 260; });
  AtTick(27, [&] {
    EXPECT_EQ(game.spareBalls, 3);
    EXPECT_EQ(Header(0, 1), "3");
    EXPECT_EQ(HeaderAttr(0), 0x8F);
    EXPECT_EQ(game.nextBonus, 500);
    game.score = 499;
  });
  AtTick(29, [&] {
    EXPECT_EQ(game.spareBalls, 3);
    game.score = 500;
  });
  AtTick(31, [&] {
    EXPECT_EQ(game.spareBalls, 4);
    EXPECT_EQ(Header(0, 1), "4");
    EXPECT_EQ(game.nextBonus, 750);
    game.score = 65500;  // near the top of the 16-bit score
    game.nextBonus = 65500;
  });
  AtTick(33, [&] {
    EXPECT_EQ(game.spareBalls, 5);  // once, although the mark wrapped to 214
    EXPECT_EQ(game.nextBonus, 214);
    game.score = 220;  // the score wrapped too
  });
  AtTick(35, [&] {
    EXPECT_EQ(game.spareBalls, 6);
    EXPECT_EQ(game.nextBonus, 464);
    game.spareBalls = 127;
    game.score = 470;
  });
  AtTick(37, [&] {
    EXPECT_EQ(game.spareBalls, 127);  // the signed byte does not wrap
    EXPECT_EQ(Header(0, 3), "127");
    EXPECT_EQ(game.nextBonus, 714);
  });
  TapAtTick(38, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

TEST_F(BreakerTest, LostBallsServeAgainUntilNoneIsLeftThenGameOver) {
  FillScreen();
  const std::string before = Page();
  AtTick(1, [&] { game.spareBalls = 1; });
  MissTheBall(24);
  int phase = 0;
  uint64_t lostTick = 0, overTick = 0, promptTick = 0;
  Watch([&] {
    switch (phase) {
      case 0:
        if (game.spareBalls != 0) return false;
        EXPECT_EQ(Header(0, 1), "O");
        EXPECT_EQ(game.paddleX, 9);  // served again: paddle centred and standing
        EXPECT_EQ(game.paddleMotion, 1);
        EXPECT_FALSE(game.gameOver);
        MissTheBall(3);
        ++phase;
        return false;
      case 1:
        if (!game.gameOver) return false;
        lostTick = TicksNow();
        ++phase;
        return false;
      case 2:
        if (ArenaText(7, 3, 10) != "Game over!") return false;
        overTick = TicksNow();
        EXPECT_EQ(Attr(kBreakerWindow.left + 7, kBreakerWindow.top + 3), 0x8C);
        EXPECT_FALSE(Prompted());
        ++phase;
        return false;
      default:
        if (!Prompted()) return false;
        promptTick = TicksNow();
        EXPECT_EQ(Attr(kBreakerWindow.left + 4, kBreakerWindow.top + 6), 0x8C);
        EXPECT_TRUE(shell.GameInProgress.held());  // until a key is read
        TapAtTick(2, "esc");
        return true;
    }
  });
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(phase, 3);
  EXPECT_NEAR(double(overTick - lostTick), 11, 1);   // 600 ms
  EXPECT_NEAR(double(promptTick - overTick), 8, 1);  // 400 ms
  EXPECT_FALSE(shell.GameInProgress.held());
  EXPECT_EQ(Page(), before);
  const std::string kept(reinterpret_cast<const char*>(shell.gameScreen.data()), 702);
  const size_t at = (4 * 26 + 8) * 2;  // window row 3, column 7, one frame cell in
  std::string saved;
  for (size_t i = 0; i < 10; ++i) saved += kept[at + 2 * i];
  EXPECT_EQ(saved, "Game over!");
}

TEST_F(BreakerTest, AnyOtherKeyAtThePromptStartsANewGameInTheSameCall) {
  AtTick(1, [&] { game.spareBalls = 0; });
  AtTick(23, [&] {  // digits of an earlier game on every part of the header
    tk->WriteAt(0, -1, 0x8F, "99999");
    tk->WriteAt(14, -1, 0x8F, "9999999999");
    game.score = 1234;
  });
  MissTheBall(24);
  bool checked = false;
  Watch([&] {
    if (!Prompted()) return false;
    TapAtTick(2, "space");
    AtTick(8, [&] {  // within the new game's serve pause
      checked = true;
      ExpectFreshHeader();
      EXPECT_TRUE(shell.GameInProgress.held());
      EXPECT_EQ(game.level, 1);
      EXPECT_EQ(game.score, 0);
      EXPECT_EQ(game.spareBalls, 2);
      EXPECT_EQ(game.nextBonus, 250);
      EXPECT_NE(ArenaText(7, 3, 10), "Game over!");
      EXPECT_EQ(BrickColour(0, 2), 9);
      EXPECT_EQ(Row(21), "000000000EEEEEE000000000");
    });
    TapAtTick(40, "esc");
    return true;
  });
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(shell.GameInProgress.held());
}

// An arrow held as the last ball is lost and let go once the prompt is up: the release word that
// the resident handler adds answers nothing, and the prompt waits for a key press.
TEST_F(BreakerTest, AnArrowLetGoAfterThePromptAppearsLeavesItUp) {
  struct Case {
    const char* chord;
    u16 releaseWord;
  };
  for (const Case& c : {Case{"left", 0x6400}, Case{"right", 0x6600}}) {
    SCOPED_TRACE(c.chord);
    game = BreakerState{};
    shell.GameInProgress.Abandon();
    AtTick(1, [&] { game.spareBalls = 0; });
    MissTheBall(24);
    bool held = false, checked = false;
    Watch([&] {
      if (!held && game.gameOver) {
        held = true;
        PressAtTick(0, c.chord);
      }
      if (!Prompted()) return false;
      AtTick(2, [&] { PutKeyWord(c.releaseWord); });
      AtTick(8, [&] {
        checked = true;
        EXPECT_TRUE(Prompted());
      });
      TapAtTick(10, "esc");
      return true;
    });
    EXPECT_EQ(Play(), kHidePopup);
    EXPECT_TRUE(held);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(shell.GameInProgress.held());  // ESC answered the prompt, no new game was hidden
  }
}

TEST_F(BreakerTest, LastBallLostWhileTheWallIsClearedEndsTheGame) {
  struct Case {
    i8 spareBalls;
    bool gameEnds;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(int(c.spareBalls));
    shell.GameInProgress.Abandon();
    game = BreakerState{};
    AtTick(25, [&] {  // one tick sees both: the ball out and no brick left
      game.spareBalls = c.spareBalls;
      game.bricksLeft = 0;
      game.ballLost = true;
    });
    bool checked = false;
    if (c.gameEnds) {
      Watch([&] {
        if (!Prompted()) return false;
        checked = true;
        EXPECT_EQ(game.level, 1);
        EXPECT_TRUE(game.gameOver);
        TapAtTick(1, "esc");
        return true;
      });
    } else {
      AtTick(75, [&] {
        checked = true;
        EXPECT_EQ(game.level, 2);
        EXPECT_EQ(game.spareBalls, 0);
        EXPECT_EQ(Header(0, 1), "O");
        EXPECT_EQ(Header(14, 1), "2");
        EXPECT_FALSE(game.gameOver);
      });
      TapAtTick(76, "esc");
    }
    EXPECT_EQ(Play(), kHidePopup);
    EXPECT_TRUE(checked);
    EXPECT_EQ(shell.GameInProgress.held(), !c.gameEnds);
  }
}

TEST_F(BreakerTest, ClearedWallLeadsToTheNextLevelWithTheFrameBlueAgain) {
  uint64_t clearedTick = 0, levelTick = 0, ballTick = 0;
  AtTick(25, [&] {
    tk->ColorFrame(0x8C);
    game.ceilingTouched = true;
    game.bricksLeft = 0;
    clearedTick = TicksNow();
  });
  bool checked = false;
  int phase = 0;
  Watch([&] {
    if (phase == 0) {
      if (game.level != 2) return false;
      levelTick = TicksNow();
      AtTick(10, [&] {  // within the serve pause
        checked = true;
        EXPECT_EQ(Attr(5, 3), 0x81);
        EXPECT_EQ(Attr(25, 3), 0x81);  // a frame line cell of the header
        EXPECT_EQ(Attr(30, 15), 0x81);
        EXPECT_FALSE(game.ceilingTouched);
        EXPECT_EQ(Header(14, 1), "2");
        EXPECT_EQ(game.brickRows, 5);
        EXPECT_EQ(game.bricksLeft, 40);
        EXPECT_EQ(BrickColour(0, 0), 12);
        EXPECT_EQ(BrickColour(7, 4), 9);
        EXPECT_EQ(Row(14), "000000000000000000000000");
        EXPECT_EQ(Row(21), "0000000000EEEE0000000000");
        EXPECT_EQ(game.ballX, 6 * 256);
        EXPECT_EQ(game.ballY, 14);
        EXPECT_EQ(Pixel(6, 14), 0);  // not drawn before its first step
      });
      ++phase;
      return false;
    }
    if (Pixel(HighByte(game.ballX), game.ballY) != kBallColour) return false;
    ballTick = TicksNow();
    TapAtTick(1, "esc");
    return true;
  });
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_TRUE(checked);
  EXPECT_LE(levelTick - clearedTick, 3u);  // 50 ms
  EXPECT_GE(ballTick - levelTick, 21u);    // 1100 ms, then the first step
  EXPECT_LE(ballTick - levelTick, 25u);
}

TEST_F(BreakerTest, ArrowKeysMoveThePaddleUntilTheirReleaseAndAcrossAHide) {
  AtTick(1, [&] { game.ticksPerStep = 255; });  // the ball stays out of the way
  auto expectPaddle = [&](int64_t tick, int x, u8 motion) {
    AtTick(tick, [&, tick, x, motion] {
      EXPECT_EQ(game.paddleX, x) << "tick " << tick;
      EXPECT_EQ(game.paddleMotion, motion) << "tick " << tick;
    });
  };
  PressAtTick(25, "left");  // one pixel a tick from 9
  expectPaddle(26, 8, 0);
  expectPaddle(28, 6, 0);
  KeyWordAtTick(28, 0x6400);  // left released
  expectPaddle(31, 6, 1);
  PressAtTick(31, "left");
  expectPaddle(33, 4, 0);
  PressAtTick(33, "right");  // reverses
  expectPaddle(35, 6, 2);
  PressAtTick(35, "left");
  expectPaddle(37, 4, 0);
  KeyWordAtTick(37, 0x6600);  // right released while moving left: no effect
  expectPaddle(39, 2, 0);
  expectPaddle(43, 0, 0);  // against the wall nothing moves
  AtTick(43, [&] {
    EXPECT_EQ(Row(21), "EEEEEE000000000000000000");
    EXPECT_EQ(Char(5, 14), kFrameVertical);
    EXPECT_EQ(Attr(5, 14), 0x81);
  });
  PressAtTick(43, "right");
  TapAtTick(45, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(game.paddleMotion, 2);
  EXPECT_EQ(game.paddleX, 2);

  // The next call goes on moving right until a release or another key arrives.
  int first = -1;
  AtTick(1, [&] { first = game.paddleX; });
  AtTick(4, [&] {
    EXPECT_EQ(game.paddleX, first + 3);
    EXPECT_EQ(game.paddleMotion, 2);
  });
  TapAtTick(5, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_GE(first, 2);
}

TEST_F(BreakerTest, ResumeBringsThePictureBackWithoutAServePause) {
  FillScreen();
  const std::string before = Page();
  std::string picture;
  BreakerState kept;
  AtTick(40, [&] {  // a few steps into the game: freeze the ball, touch the ceiling
    game.ticksPerStep = 255;
    tk->ColorFrame(0x8C);
    game.ceilingTouched = true;
  });
  AtTick(42, [&] {
    picture = WindowCells();
    kept = game;
  });
  TapAtTick(43, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
  ASSERT_TRUE(shell.GameInProgress.held());
  ASSERT_NE(kept.ballY, 10);  // the ball had left its serve position

  bool checked = false;
  AtTick(1, [&] {
    checked = true;
    EXPECT_EQ(WindowCells(), picture);
    EXPECT_EQ(Attr(5, 3), 0x8C);
    EXPECT_EQ(game.ballX, kept.ballX);
    EXPECT_EQ(game.ballY, kept.ballY);
    EXPECT_EQ(game.ballDX, kept.ballDX);
    EXPECT_EQ(game.ballDY, kept.ballDY);
    EXPECT_EQ(game.paddleX, kept.paddleX);
    EXPECT_EQ(game.bricksLeft, kept.bricksLeft);
    EXPECT_EQ(game.level, kept.level);
    game.ticksPerStep = 1;
  });
  AtTick(4, [&] {  // stepping at once, not after a serve pause
    EXPECT_NE(game.ballY, kept.ballY);
    EXPECT_EQ(Pixel(HighByte(game.ballX), game.ballY), kBallColour);
    EXPECT_EQ(Pixel(HighByte(kept.ballX), kept.ballY), 0);
  });
  TapAtTick(5, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Page(), before);
}

class BreakerMonoTest : public testing::BreakerFixture {
 protected:
  BreakerMonoTest() : BreakerFixture(pc::MachineConfig{.videoMode = 7}) {}
  ActionCode Play() { return PlayWallBreaker(*tk, shell, game); }
};

// The frame keeps its colour attribute on a monochrome screen; only the texts of the top row are
// mapped (to reverse video), so the frame line between them must not be.
TEST_F(BreakerMonoTest, HeaderTextsAreReverseVideoAndTheFrameLineBetweenThemIsNot) {
  const std::string expected =
      "81 70 81 81 81 81 81 81 81 70 70 70 70 70 81 70 81 81 81 81 81 81 81 81 70 81";
  auto topRow = [&] {
    std::string s;
    for (int col = 5; col <= 30; ++col) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%s%02X", col == 5 ? "" : " ", Attr(col, 3));
      s += hex;
    }
    return s;
  };
  bool checked = false;
  AtTick(26, [&] {
    checked = true;
    EXPECT_EQ(topRow(), expected);
  });
  TapAtTick(27, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_TRUE(checked);

  // Numbers rewritten later, after the ceiling turned the frame red.
  OpenArena(3);
  tk->ColorFrame(kFrameRed);
  ShowHeaderNumber(*tk, kReserveColumn, kHeaderFieldWidth, 9, false);
  ShowHeaderNumber(*tk, kLevelColumn, kHeaderFieldWidth, 2, false);
  ShowHeaderNumber(*tk, kScoreColumn, kHeaderFieldWidth, 12, true);
  EXPECT_EQ(Header(0, 1), "9");
  EXPECT_EQ(HeaderAttr(0), 0x70);
  for (int col : {1, 4, 15, 18, 19, 21}) EXPECT_EQ(HeaderAttr(col), 0x8C) << col;
  EXPECT_EQ(Header(22, 2), "12");
  EXPECT_EQ(HeaderAttr(22), 0x70);
}

TEST_F(BreakerMonoTest, ServeAndPaddleWorkOnOnOffPixels) {
  OpenArena(3);
  game.level = 0;
  StartLevel(*tk, game);
  EXPECT_EQ(game.ballX, 2 * 256);
  EXPECT_EQ(game.ballY, 10);
  EXPECT_EQ(Row(21), "000000000111111000000000");
  for (int i = 0; i < 11; ++i) BallStep(*tk, game);
  EXPECT_EQ(game.ballDX, 64);
  EXPECT_EQ(game.ballDY, -1);
  EXPECT_EQ(Pixel(12, 19), 1);
}

}  // namespace
}  // namespace kestrilo
