#include "games/cycles/cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "games/cycles/arena.h"
#include "platform/bios_data.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

constexpr i8 kUp = 0, kRight = 1, kDown = 2, kLeft = 3;

struct Pixel {
  int x, y;
  u8 colour;
};

// The game counts ticks, so the tests aim at ticks: "tick n" is the stretch of time after the
// n-th tick change from the start of the test and before the next one.
class CyclesGameTest : public ModelFixture {
 protected:
  // Moves time to just after a tick; tick 0 is the stretch that follows.
  void AlignToTick() {
    pc->Compute(pc::Machine::TickTimeNs(pc->TicksDelivered() + 1) - pc->NowNs() + 1000);
    tick0 = pc->TicksDelivered();
  }
  int64_t TickNs(int n) const {
    const uint64_t t = tick0 + uint64_t(n);
    return (pc::Machine::TickTimeNs(t) + pc::Machine::TickTimeNs(t + 1)) / 2;
  }
  int TicksSinceAlign() const { return int(pc->TicksDelivered() - tick0); }
  void AtTick(int n, std::function<void()> check) { timeline.At(TickNs(n), std::move(check)); }
  void TapAtTick(int n, const std::string& chord) {
    const auto bytes = pc::TapBytes(*pc::ParseChord(chord));
    timeline.At(TickNs(n), [this, bytes] { pc::Send(*pc, bytes); });
  }
  // A code that only the resident keyboard handler puts into the BIOS buffer.
  void PutKeyWordAtTick(int n, u16 word) {
    timeline.At(TickNs(n), [this, word] {
      pc::Memory& mem = pc->memory;
      u16 tail = mem.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
      mem.Write16(pc::bda::kSegment, tail, word);
      tail = pc::bda::NextInKeyBuffer(tail);
      mem.Write16(pc::bda::kSegment, pc::bda::kBufferTail, tail);
    });
  }

  // A game held by the shell as a hide leaves it: its picture (an empty arena with the header and
  // the pixels given) in the shell's buffer, and the state of `game`, whose clock is set so that
  // the next tick change is the first one it handles.
  void HoldGame(std::initializer_list<Pixel> pixels) {
    const ActiveWindow before = tk->activeWindow();
    SaveBuffer under{};
    tk->OpenWindow<kCyclesWindow>(under, 9, 8);
    tk->FillWindow(kUpperHalfBlock, 0, 0);
    tk->WriteAt(12, -1, 0x8F, "Score");
    tk->WriteAt(18, -1, 0x8F, Toolkit::NumText(game.score));
    tk->WriteAt(1, -1, 0x8F, "Level");
    tk->WriteAt(7, -1, 0x8F, Toolkit::NumText(u16((game.duelNumber + 2) / 3)));
    for (const Pixel& p : pixels) tk->SetPixel(u8(p.x), u8(p.y), p.colour);
    tk->SaveWindow(shell.gameScreen);
    tk->RestoreWindow(under);
    UseTestWindow(*tk, before);
    MarkGameHeld(shell);
    AlignToTick();
    game.lastTick = tk->ReadTickByte();
  }
  void Player(i8 x, i8 y, i8 heading, i8 timer, i8 interval) {
    game.playerX = x;
    game.playerY = y;
    game.playerHeading = heading;
    game.playerTimer = timer;
    game.playerInterval = interval;
  }
  // An opponent that keeps straight on for a while unless it must turn.
  void Opponent(i8 x, i8 y, i8 heading, i8 timer) {
    game.opponentX = x;
    game.opponentY = y;
    game.opponentHeading = heading;
    game.opponentTimer = timer;
    game.straightRun = 100;
  }

  // Window cells of a picture in the shell's layout (frame included).
  static u8 CharIn(const GameScreen& picture, int column, int row) {
    return picture[size_t(((row + 1) * (kCyclesWindow.width + 2) + column + 1) * 2)];
  }
  static std::string TextIn(const GameScreen& picture, int column, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += char(CharIn(picture, column + i, row));
    return s;
  }
  // Window text on the screen while the game runs.
  std::string WindowText(int column, int row, int length) const {
    return Text(kCyclesWindow.left + column, kCyclesWindow.top + row, length);
  }

  CyclesState game;
  uint64_t tick0 = 0;
};

TEST_F(CyclesGameTest, TheOpponentMovesFirstAndTakesTheCellBothHeadFor) {
  game.baseInterval = 5;
  Opponent(10, 10, kRight, 4);
  Player(12, 10, kLeft, 9, 10);
  HoldGame({{10, 10, kOpponentColour}, {12, 10, kPlayerColour}});
  AtTick(30, [&] {
    EXPECT_EQ(tk->GetPixel(11, 10), kOpponentColour);
    EXPECT_TRUE(game.playerCrashed);
    EXPECT_FALSE(game.opponentCrashed);
    EXPECT_EQ(game.playerX, 11);
    EXPECT_EQ(WindowText(7, 3, 10), "Game over!");
  });
  TapAtTick(35, "esc");
  EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
  EXPECT_FALSE(shell.GameInProgress.held());
}

TEST_F(CyclesGameTest, BothCrashingInOnePassIsAWin) {
  game.baseInterval = 5;
  game.duelNumber = 1;
  Opponent(0, 0, kUp, 4);        // the edges and the trail at (1, 0) wall it in
  Player(22, 23, kDown, 9, 10);  // straight into the bottom edge
  HoldGame({{0, 0, kOpponentColour}, {1, 0, kPlayerColour}, {22, 23, kPlayerColour}});
  AtTick(8, [&] {
    EXPECT_EQ(WindowText(8, 3, 8), "YOU WIN!");
    EXPECT_EQ(Attr(kCyclesWindow.left + 8, kCyclesWindow.top + 3), 0x0E);
    EXPECT_EQ(game.duelNumber, 2);
    EXPECT_FALSE(game.playerCrashed);
  });
  AtTick(25, [&] { EXPECT_EQ(WindowText(9, 5, 6), "READY!"); });
  TapAtTick(25, "esc");
  EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
  EXPECT_TRUE(shell.GameInProgress.held());
  EXPECT_EQ(game.duelNumber, 2);
  EXPECT_EQ(game.playerX, 11);  // the new duel's start, one step up
  EXPECT_EQ(game.playerY, 20);
  EXPECT_NE(TextIn(shell.gameScreen, 7, 3, 10), "Game over!");
}

TEST_F(CyclesGameTest, EachWonDuelSpeedsUpByTheSchedule) {
  struct Case {
    u8 duel;
    i8 base;
    i8 nextBase;
    const char* level;  // of the next duel, on the frame
  };
  constexpr Case kCases[] = {{1, 5, 5, "1"}, {2, 5, 3, "1"}, {3, 3, 3, "2"}, {4, 3, 2, "2"},
                             {5, 2, 2, "2"}, {6, 2, 1, "3"}, {9, 1, 1, "4"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.duel));
    game = CyclesState{};
    game.duelNumber = c.duel;
    game.baseInterval = c.base;
    Opponent(0, 0, kUp, i8(c.base - 1));
    Player(11, 15, kUp, 0, 20);
    HoldGame({{0, 0, kOpponentColour}, {1, 0, kPlayerColour}});
    TapAtTick(25, "esc");  // during "READY!": read by the new duel's first player step
    EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
    EXPECT_EQ(game.duelNumber, c.duel + 1);
    EXPECT_EQ(game.baseInterval, c.nextBase);
    EXPECT_EQ(game.playerInterval, 2 * c.nextBase);
    EXPECT_EQ(TextIn(shell.gameScreen, 7, -1, 1), c.level);
    EXPECT_EQ(CharIn(shell.gameScreen, 8, -1), kFrameHorizontal);
    // The first player step of the new duel came at the slow pace after the pause.
    EXPECT_EQ(game.playerY, 20);
  }
}

TEST_F(CyclesGameTest, EscReadInTheWinningPassSkipsThePauseAndHidesAfterReady) {
  game.baseInterval = 5;
  Opponent(0, 0, kUp, 4);
  Player(11, 15, kUp, 9, 10);
  HoldGame({{0, 0, kOpponentColour}, {1, 0, kPlayerColour}});
  TapAtTick(0, "esc");
  EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
  EXPECT_TRUE(shell.GameInProgress.held());
  EXPECT_EQ(game.duelNumber, 2);
  EXPECT_EQ(game.playerX, 11);  // the new duel, not yet moved
  EXPECT_EQ(game.playerY, 21);
  // 50 ms and the 1100 ms "READY!" pause, without the 700 ms one.
  EXPECT_GE(TicksSinceAlign(), 22);
  EXPECT_LE(TicksSinceAlign(), 26);
}

TEST_F(CyclesGameTest, KeysSteerRelativelyAndSetThePaceOnePerStep) {
  game.baseInterval = 5;
  game.score = 10;
  Opponent(2, 2, kDown, 0);
  Player(11, 12, kUp, 0, 5);
  HoldGame({{2, 2, kOpponentColour}, {11, 12, kPlayerColour}});
  TapAtTick(0, "left");
  TapAtTick(1, "4");
  PutKeyWordAtTick(2, 0x6400);  // left arrow released, with a key behind it: dropped
  TapAtTick(3, "right");
  TapAtTick(4, "space");
  TapAtTick(6, "8");
  TapAtTick(7, "esc");
  AtTick(25, [&] {
    EXPECT_EQ(game.playerInterval, 10);  // slow since the step at tick 20
    EXPECT_EQ(game.playerX, 8);
    EXPECT_EQ(game.playerY, 13);
  });
  EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
  EXPECT_EQ(TicksSinceAlign(), 35);
  EXPECT_EQ(game.playerX, 6);  // the step that read ESC moved too
  EXPECT_EQ(game.playerY, 13);
  EXPECT_EQ(game.playerHeading, kLeft);
  EXPECT_EQ(game.playerInterval, 5);
  EXPECT_EQ(game.lastKey, kKeyEsc);
  EXPECT_EQ(game.score, 16);
  EXPECT_EQ(TextIn(shell.gameScreen, 18, -1, 2), "16");
  EXPECT_FALSE(tk->KeyPressed());
}

TEST_F(CyclesGameTest, TheCrashingStepScoresAndThePromptDecidesWhatFollows) {
  struct Case {
    const char* name;
    bool f1InCrashingStep;
    const char* promptKey;
    ActionCode result;
    bool newGame;
    u16 releaseWord = 0;  // an arrow held as the game ends and let go once the prompt is up
  };
  const Case kCases[] = {
      {"any key: a new game", false, "x", kHidePopup, true},
      {"ESC: hidden, game over", false, "esc", kHidePopup, false},
      {"F1 in the crashing step", true, "x", kBackToMenu, false},
      {"Left let go at the prompt: it stays up", false, "left", kHidePopup, false, 0x6400},
      {"Right let go at the prompt: it stays up", false, "right", kHidePopup, false, 0x6600},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    game = CyclesState{};
    game.duelNumber = 4;  // two points a step
    game.baseInterval = 3;
    game.score = 100;
    game.lastTurn = 1;
    Opponent(11, 2, kDown, 0);
    Player(0, 5, kLeft, 5, 6);
    HoldGame({{11, 2, kOpponentColour}, {0, 5, kPlayerColour}});
    if (c.f1InCrashingStep) TapAtTick(0, "f1");
    AtTick(25, [&] {
      EXPECT_EQ(game.score, 102);
      EXPECT_EQ(WindowText(18, -1, 3), "1O2");
      EXPECT_EQ(WindowText(7, 3, 10), "Game over!");
      EXPECT_EQ(WindowText(4, 6, 16), "Press any key...");
      EXPECT_EQ(Attr(kCyclesWindow.left + 4, kCyclesWindow.top + 6), 0x8B);
      EXPECT_EQ(tk->GetPixel(0, 5), kPlayerColour);
      EXPECT_EQ(game.playerX, -1);
    });
    if (c.releaseWord != 0) {
      const auto press = pc::PressBytes(*pc::ParseChord(c.promptKey));
      timeline.At(TickNs(5), [this, press] { pc::Send(*pc, press); });
      PutKeyWordAtTick(30, c.releaseWord);
      AtTick(40, [&] { EXPECT_EQ(WindowText(4, 6, 16), "Press any key..."); });
      TapAtTick(45, "esc");
    } else {
      TapAtTick(30, c.promptKey);
    }
    if (c.newGame) {
      AtTick(40, [&] {
        EXPECT_EQ(WindowText(12, -1, 5), "Score");
        EXPECT_EQ(WindowText(18, -1, 4), "O\xC4\xC4\xC4");
        EXPECT_EQ(WindowText(1, -1, 8),
                  "Level\xC4"
                  "1\xC4");
        EXPECT_EQ(WindowText(9, 5, 6), "READY!");
        EXPECT_EQ(game.duelNumber, 1);
        EXPECT_EQ(game.baseInterval, 5);
        EXPECT_EQ(game.lastTurn, 0);
        EXPECT_TRUE(shell.GameInProgress.held());
      });
      TapAtTick(45, "esc");
    }
    EXPECT_EQ(PlayLightCycles(*tk, shell, game), c.result);
    EXPECT_EQ(shell.GameInProgress.held(), c.newGame);
    EXPECT_EQ(game.score, c.newGame ? 1 : 102);
  }
}

TEST_F(CyclesGameTest, AHiddenGameComesBackWithTrailsHeaderAndTiming) {
  FillScreen();
  const std::string screenBefore = Page();
  // A duel in which the opponent sets off to the right, away from the player.
  uint32_t seed = 1;
  for (;; ++seed) {
    tk->randomSeed = seed;
    if (tk->Random(3) == 0) break;
  }
  tk->randomSeed = seed;
  AlignToTick();
  TapAtTick(45, "esc");
  EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
  EXPECT_EQ(Page(), screenBefore);
  ASSERT_TRUE(shell.GameInProgress.held());
  const CyclesState held = game;
  const GameScreen picture = shell.gameScreen;
  ASSERT_FALSE(held.opponentCrashed);
  ASSERT_EQ(held.playerTimer, 0);  // ESC is read at a player step
  ASSERT_LT(held.playerY, 21);     // the duel had begun
  ASSERT_GT(held.opponentX, 11);

  // Hidden for a while; then the first pass handles a tick at once.
  RunMs(2000);
  while (tk->ReadTickByte() == held.lastTick) RunMs(1);
  AlignToTick();
  const int opponentStepAt = std::max(0, held.baseInterval - held.opponentTimer - 1);
  const int playerStepAt = held.playerInterval - 1;
  AtTick(0, [&] {
    // The picture as it was hidden; only a new head of the opponent may have been added.
    GameScreen now{};
    tk->SaveWindow(now);
    const size_t headCell =
        size_t((game.opponentY / 2 + 1) * (kCyclesWindow.width + 2) + game.opponentX + 1);
    for (size_t cell = 0; cell < now.size() / 2; ++cell) {
      EXPECT_EQ(now[cell * 2], picture[cell * 2]) << "cell " << cell;
      if (opponentStepAt != 0 || cell != headCell) {
        EXPECT_EQ(now[cell * 2 + 1], picture[cell * 2 + 1]) << "cell " << cell;
      }
    }
    EXPECT_NE(WindowText(9, 5, 6), "READY!");
    EXPECT_EQ(game.duelNumber, held.duelNumber);
    EXPECT_EQ(game.playerTimer, 1);
    EXPECT_EQ(game.opponentTimer, opponentStepAt == 0 ? 0 : held.opponentTimer + 1);
  });
  if (opponentStepAt > 0) {
    AtTick(opponentStepAt - 1, [&] {
      EXPECT_EQ(game.opponentX, held.opponentX);
      EXPECT_EQ(game.opponentY, held.opponentY);
    });
  }
  AtTick(opponentStepAt, [&] {
    EXPECT_EQ(std::abs(game.opponentX - held.opponentX) + std::abs(game.opponentY - held.opponentY),
              1);
  });
  AtTick(playerStepAt - 1, [&] {
    EXPECT_EQ(game.playerX, held.playerX);
    EXPECT_EQ(game.playerY, held.playerY);
    EXPECT_NE(WindowText(9, 5, 6), "READY!");
  });
  AtTick(playerStepAt, [&] { EXPECT_EQ(game.playerY, held.playerY - 1); });
  TapAtTick(playerStepAt + 1, "esc");
  EXPECT_EQ(PlayLightCycles(*tk, shell, game), kHidePopup);
  EXPECT_EQ(TicksSinceAlign(), 2 * held.playerInterval - 1);
  EXPECT_EQ(Page(), screenBefore);
}

}  // namespace
}  // namespace kestrilo
