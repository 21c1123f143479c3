#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/games/stakko/stakko_fixture.h"

namespace kestrilo {
namespace {

class StakkoCurtainTest : public testing::StakkoFixture {
 protected:
  void SetUp() override {
    StakkoFixture::SetUp();
    OpenEmptyField();
  }

  // The counts of white pixels seen while the curtain closes, one entry per change.
  std::vector<int> WatchCurtain() {
    std::vector<int> seen;
    std::function<void()> sample = [&] {
      const int lit = CountLit();
      if (seen.empty() ? lit != 0 : lit != seen.back()) {
        seen.push_back(lit);
        if (lit == 72) {  // ring 0: two rows at top and bottom, one column at each side
          for (int y : {0, 1, 18, 19}) EXPECT_EQ(LitRow(y), "XXXXXXXXXX") << y;
          for (int y = 2; y <= 17; ++y) EXPECT_EQ(LitRow(y), "X........X") << y;
        }
      }
      AtTicks(0.1, sample);
    };
    AtTicks(0, sample);
    aborted = GameOverCurtain(*tk);
    sample();
    return seen;
  }

  bool aborted = false;
};

TEST_F(StakkoCurtainTest, FiveRingsCloseInFromTheOutside) {
  const int64_t start = pc->NowNs();
  EXPECT_EQ(WatchCurtain(), (std::vector<int>{72, 128, 168, 192, 200}));
  EXPECT_FALSE(aborted);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(Row(y), "FFFFFFFFFF");
  // Five waits of three tick changes each.
  EXPECT_GT(TicksSince(start), 14.9);
  EXPECT_LT(TicksSince(start), 15.1);
}

TEST_F(StakkoCurtainTest, EscStopsAfterTheRingThatReadIt) {
  PutKeyWord(0x1E61);  // a: read by ring 0 and ignored
  PutKeyWord(0x011B);  // ESC: read by ring 1, which is still drawn
  EXPECT_EQ(WatchCurtain(), (std::vector<int>{72, 128}));
  EXPECT_TRUE(aborted);
}

class StakkoCurtainMonoTest : public StakkoCurtainTest {
 protected:
  StakkoCurtainMonoTest() { Boot({.videoMode = 7}); }
};

TEST_F(StakkoCurtainMonoTest, MonochromeCurtainIsFullBlocksInNormalVideo) {
  EXPECT_EQ(WatchCurtain().back(), 200);
  for (int row = 3; row <= 12; ++row) {
    for (int col = 8; col <= 17; ++col) {
      EXPECT_EQ(Char(col, row), 0xDB) << col << "," << row;
      EXPECT_EQ(Attr(col, row), 0x07) << col << "," << row;
    }
  }
}

// A key pressed while the curtain closes is read whole there and ignored: neither its second
// code nor a release word is left to answer "Press any key...". Each kind of key is pressed
// during each ring's wait.
TEST_F(StakkoCurtainTest, KeysPressedDuringTheCurtainLeaveThePromptUp) {
  enum class Key { kEnter, kUpHeld, kF1, kLeftTapped, kLeftLetGoAtThePrompt };
  constexpr int kWhiteAfterRing[] = {72, 128, 168, 192, 200};
  for (Key key :
       {Key::kEnter, Key::kUpHeld, Key::kF1, Key::kLeftTapped, Key::kLeftLetGoAtThePrompt}) {
    for (int ring = 0; ring < 5; ++ring) {
      constexpr const char* kNames[] = {"enter", "up held", "f1", "left tapped",
                                        "left let go at the prompt"};
      SCOPED_TRACE(std::string(kNames[int(key)]) + " in ring " + std::to_string(ring));
      Boot({});
      AlignToTick();
      game = StakkoState{};
      shell.GameInProgress.Abandon();
      auto white = [&] {
        int n = 0;
        for (int y = 0; y < 20; ++y) {
          for (int x = 0; x < 10; ++x) n += Pixel(x, y) == 15;
        }
        return n;
      };
      auto prompted = [&] { return Text(11, 6, 4) == "GAME" && Text(8, 11, 9) == "Press any"; };
      // A field full but for its last column: the first piece to land leaves no room for the
      // next one.
      AtTicks(0.5, [&] {
        for (int y = 0; y < 20; ++y) PaintRow(y, "1111111110");
      });
      auto press = [&] {
        switch (key) {
          case Key::kEnter:
            TapAtTicks(0, "enter");
            break;
          case Key::kUpHeld:
            pc::Send(*pc, pc::PressBytes(*pc::ParseChord("up")));
            break;
          case Key::kF1:
            TapAtTicks(0, "f1");
            break;
          case Key::kLeftTapped:
            TapAtTicks(0, "left");
            AtTicks(0, [&] { PutKeyWord(0x6400); });  // the resident handler's release word
            break;
          case Key::kLeftLetGoAtThePrompt:
            pc::Send(*pc, pc::PressBytes(*pc::ParseChord("left")));
            break;
        }
      };
      bool pressed = false, checked = false;
      std::function<void()> watch = [&] {
        if (!pressed && game.gameOver && white() == kWhiteAfterRing[ring]) {
          pressed = true;
          AtTicks(0.5, press);  // within the ring's wait of nearly three ticks
        }
        if (!prompted()) {
          AtTicks(0.1, watch);
          return;
        }
        if (key == Key::kLeftLetGoAtThePrompt) {
          AtTicks(0.5, [&] {
            pc::Send(*pc, pc::ReleaseBytes(*pc::ParseChord("left")));
            PutKeyWord(0x6400);
          });
        }
        AtTicks(5, [&] {
          checked = true;
          EXPECT_TRUE(prompted());
          EXPECT_TRUE(game.gameOver);
          TapAtTicks(0, "esc");
        });
      };
      AtTicks(0.5, watch);
      std::function<void()> guard = [&] {
        ADD_FAILURE() << "the call is still running";
        TapAtTicks(0, "esc");
        AtTicks(5, guard);
      };
      AtTicks(300, guard);
      EXPECT_EQ(Play(), kHidePopup);
      EXPECT_TRUE(pressed);
      EXPECT_TRUE(checked);
      EXPECT_FALSE(shell.GameInProgress.held());  // ESC answered the prompt, no new game was hidden
    }
  }
}

enum class Ending { kEnterAtPrompt, kEscAtPrompt, kEscOnCurtain };

struct StakkoWholeGameCase {
  u8 videoMode;
  Ending ending;
};

// Pieces are dropped as they come until one cannot enter; then the game ends as the case says.
class StakkoWholeGameTest : public testing::StakkoFixture,
                            public ::testing::WithParamInterface<StakkoWholeGameCase> {
 protected:
  StakkoWholeGameTest() { Boot({.videoMode = GetParam().videoMode}); }

  bool Mono() const { return GetParam().videoMode == 7; }

  void ExpectGameOverScreen() {
    EXPECT_TRUE(game.gameOver);
    EXPECT_EQ(Text(11, 6, 4), "GAME");
    EXPECT_EQ(Text(11, 7, 4), "OVER");
    EXPECT_EQ(Text(8, 11, 9), "Press any");
    EXPECT_EQ(Text(10, 12, 6), "key...");
    EXPECT_EQ(Attr(11, 6), Mono() ? 0x70 : 0xF2);
    EXPECT_EQ(Attr(8, 11), Mono() ? 0x70 : 0xF0);
    // The curtain behind the words.
    EXPECT_EQ(Char(8, 3), Mono() ? 0xDB : 0xDF);
    EXPECT_EQ(Attr(8, 3), Mono() ? 0x07 : 0xFF);
    EXPECT_EQ(Char(17, 12), Mono() ? 0xDB : 0xDF);
    const std::string score = Str(Toolkit::NumText(game.score));
    EXPECT_EQ(Text(18 - int(score.size()), 2, int(score.size())), score);
    EXPECT_GE(game.score, 100);
  }

  void ExpectNewGame() {
    EXPECT_FALSE(game.gameOver);
    EXPECT_TRUE(shell.GameInProgress.held());
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(Char(8, 2), 'O');
    EXPECT_EQ(Char(17, 2), 'O');
    EXPECT_EQ(Char(16, 2), 0xC4);
    EXPECT_EQ(Attr(7, 13), 0x87);
    EXPECT_EQ(CountLit(), 4);
    EXPECT_NE(Text(11, 6, 4), "GAME");
  }
};

TEST_P(StakkoWholeGameTest, DroppedPiecesFillTheFieldUntilTheGameEnds) {
  FillScreen();
  const std::string before = Page();
  tk->randomSeed = 12345;
  std::function<void()> drive = [&] {
    if (game.gameOver) {
      if (GetParam().ending == Ending::kEscOnCurtain) {
        // The curtain closes from 11 ticks after the end for 15 ticks.
        TapAtTicks(14, "esc");
        AtTicks(40, [&] {
          ExpectNewGame();
          TapAtTicks(0, "esc");
        });
      }
      return;
    }
    TapAtTicks(0, "space");
    AtTicks(2, drive);
  };
  AtTicks(0.5, drive);
  bool prompted = false;
  std::function<void()> watch = [&] {
    if (Text(11, 6, 4) != "GAME") {
      AtTicks(0.5, watch);
      return;
    }
    prompted = true;
    ExpectGameOverScreen();
    if (GetParam().ending == Ending::kEscAtPrompt) {
      TapAtTicks(0.5, "esc");
      return;
    }
    TapAtTicks(0.5, "enter");
    AtTicks(1, [&] {
      ExpectNewGame();
      TapAtTicks(0, "esc");
    });
  };
  if (GetParam().ending != Ending::kEscOnCurtain) AtTicks(0.5, watch);
  // Should the call not end as expected, ESC every few ticks ends it during play.
  std::function<void()> guard = [&] {
    ADD_FAILURE() << "the call is still running";
    TapAtTicks(0, "esc");
    AtTicks(5, guard);
  };
  AtTicks(3000, guard);

  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(prompted, GetParam().ending != Ending::kEscOnCurtain);
  EXPECT_EQ(shell.GameInProgress.held(), GetParam().ending != Ending::kEscAtPrompt);
  if (GetParam().ending == Ending::kEscAtPrompt) {
    // ESC at the prompt leaves no game held: the next call starts a new one.
    AtTicks(0.5, [&] {
      ExpectNewGame();
      TapAtTicks(0, "esc");
    });
    EXPECT_EQ(Play(), kHidePopup);
  }
}

std::string StakkoWholeGameName(const ::testing::TestParamInfo<StakkoWholeGameCase>& info) {
  constexpr const char* kEndings[] = {"EnterAtPrompt", "EscAtPrompt", "EscOnCurtain"};
  return "Mode" + std::to_string(info.param.videoMode) + kEndings[int(info.param.ending)];
}

INSTANTIATE_TEST_SUITE_P(Endings, StakkoWholeGameTest,
                         ::testing::Values(StakkoWholeGameCase{3, Ending::kEnterAtPrompt},
                                           StakkoWholeGameCase{7, Ending::kEnterAtPrompt},
                                           StakkoWholeGameCase{3, Ending::kEscAtPrompt},
                                           StakkoWholeGameCase{3, Ending::kEscOnCurtain}),
                         StakkoWholeGameName);

}  // namespace
}  // namespace kestrilo
