// Popup visits on the machine model: the video mode test, the menu's picture and keys, the
// protocol with the activities, and the screen, cursor and blink bit put back at the end.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

struct MenuText {
  int column, row;  // screen column and row
  u8 attribute;
  const char* text;
};

// The menu's texts where they land on the screen: the window's interior starts at column 6,
// row 3.
constexpr MenuText kMenuTexts[] = {
    {10, 3, 0x7E, "KESTRILO"},
    {6, 5, 0x7C, "S"},
    {8, 5, 0x70, "Stakko"},
    {6, 6, 0x7C, "N"},
    {8, 6, 0x70, "Number Tiles"},
    {6, 7, 0x7C, "L"},
    {8, 7, 0x70, "Light Cycles"},
    {6, 8, 0x7C, "W"},
    {8, 8, 0x70, "Wall Breaker"},
    {6, 9, 0x7C, "H"},
    {8, 9, 0x70, "HELP"},
    {6, 11, 0x7C, "F1"},
    {10, 11, 0x70, "This menu"},
    {6, 12, 0x7C, "ESC"},
    {10, 12, 0x70, "Hide KESTRILO"},
};

class PopupTest : public ModelFixture {
 protected:
  // Each game records its call and the screen it found, marks a game as started and returns
  // gameResult.
  void RecordGames() {
    for (int i = 0; i < 4; ++i) {
      recorders[i] = {this, i};
      games.play[size_t(i)] = {[](void* context) {
                                 const Recorder& r = *static_cast<Recorder*>(context);
                                 return r.test->Record(r.game);
                               },
                               &recorders[i]};
    }
  }
  ActionCode Record(int game) {
    calls.push_back(game);
    pagesAtCall.push_back(Page());
    MarkGameHeld(shell);
    return gameResult;
  }
  // Taps the keys 100 ms apart, starting 100 ms from now.
  void Keys(const std::vector<std::string>& chords) {
    for (size_t i = 0; i < chords.size(); ++i) TapIn(int64_t(i + 1) * 100, chords[i]);
  }
  void BlinkOff() {
    pc->regs.ax = 0x1003;
    pc->regs.set_bl(0);
    pc->Int(0x10);
    ASSERT_FALSE(pc->BlinkEnabled());
  }
  // One visit. A visit still open a virtual minute later is reported as a failure rather than
  // left waiting for a key that never comes; events not used by the visit are dropped.
  void Visit() {
    AtMs(60000, [] { throw std::runtime_error("the visit did not end"); });
    RunPopup(*tk, shell, games);
    timeline = pc::Timeline();
  }
  u16 CursorWord() const { return pc->memory.Read16(pc::bda::kSegment, pc::bda::kCursorPage0); }
  bool MenuShown() const { return Text(10, 3, 8) == "KESTRILO" && Attr(10, 3) == Mono(0x7E); }
  bool HelpShown() const { return Text(19, 2, 20) == "KESTRILO HELP SCREEN"; }
  u8 Mono(u8 attribute) const {
    const bool mono = pc->memory.Read8(pc::bda::kSegment, pc::bda::kVideoMode) == 7;
    return mono ? 0x70 : attribute;
  }

  struct Recorder {
    PopupTest* test;
    int game;
  };
  Recorder recorders[4] = {};
  GameTable games;
  std::vector<int> calls;
  std::vector<std::string> pagesAtCall;
  ActionCode gameResult = kHidePopup;
};

TEST_F(PopupTest, AVisitPutsBackTheScreenTheCursorAndBlinking) {
  struct Case {
    std::vector<std::string> keys;
    std::string shownBeforeEachKey;  // M menu, H help
    Activity activityAfter;
  };
  const Case kCases[] = {
      {{"esc"}, "M", kActivityMenu},
      {{"h", "esc"}, "MH", kActivityHelp},
      {{"f1", "x", "esc"}, "MMM", kActivityMenu},
      {{"h", "enter", "esc"}, "MHM", kActivityMenu},
      {{"h", "f1", "esc"}, "MHM", kActivityMenu},
  };
  for (u8 mode : {2, 3, 7}) {
    for (const Case& v : kCases) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", keys ending " + v.keys.back() + " after " +
                   std::to_string(v.keys.size() - 1));
      Boot({.videoMode = mode});
      shell = ShellState{};
      FillScreen();
      tk->GotoXY(33, 17);
      BlinkOff();
      const std::string before = Page();
      const u16 cursor = CursorWord();
      std::string shown;
      for (size_t i = 0; i < v.keys.size(); ++i) {
        AtMs(int64_t(i) * 100 + 50, [&] { shown += MenuShown() ? "M" : HelpShown() ? "H" : "-"; });
      }
      Keys(v.keys);
      Visit();
      EXPECT_EQ(shown, v.shownBeforeEachKey);
      EXPECT_GE(NowMs(), int64_t(v.keys.size()) * 100);  // every key was needed
      EXPECT_EQ(Page(), before);
      EXPECT_EQ(CursorWord(), cursor);
      EXPECT_EQ(tk->WhereX(), 33);
      EXPECT_EQ(tk->WhereY(), 17);
      // Blinking is switched on in the colour modes, left alone in mode 7.
      EXPECT_EQ(pc->BlinkEnabled(), mode != 7);
      EXPECT_EQ(shell.actionCode, kHidePopup);
      EXPECT_EQ(shell.activity, v.activityAfter);
      EXPECT_FALSE(tk->KeyPressed());
    }
  }
}

TEST_F(PopupTest, OtherVideoModesOnlyBeep) {
  RecordGames();
  for (u8 mode : {1, 4, 0x13}) {
    SCOPED_TRACE(int(mode));
    Boot({.videoMode = mode});
    calls.clear();
    FillScreen();
    tk->GotoXY(20, 10);
    BlinkOff();
    const u16 cursor = CursorWord();
    const u8 modeRegister = pc->cgaModeRegister();
    auto bytesAt = [this](u16 segment) {
      return std::string(
          reinterpret_cast<const char*>(pc->memory.Raw(pc::FarPtr{segment, 0}.Linear())), 4000);
    };
    const std::string colour = bytesAt(0xB800), mono = bytesAt(0xB000);
    shell = ShellState{};
    shell.activity = kActivityCycles;
    shell.actionCode = kHidePopup;
    MarkGameHeld(shell);
    shell.gameScreen.fill(0x5A);
    const ShellState kept = shell;
    pc->speaker.ClearLog();

    Visit();

    const auto& tones = pc->speaker.log();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].frequencyHz, 500);
    EXPECT_EQ(tones[1].frequencyHz, 250);
    EXPECT_FALSE(pc->speaker.Sounding());
    EXPECT_EQ(bytesAt(0xB800), colour);
    EXPECT_EQ(bytesAt(0xB000), mono);
    EXPECT_EQ(CursorWord(), cursor);
    EXPECT_FALSE(pc->BlinkEnabled());
    EXPECT_EQ(pc->cgaModeRegister(), modeRegister);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shell.activity, kept.activity);
    EXPECT_EQ(shell.actionCode, kept.actionCode);
    EXPECT_EQ(shell.GameInProgress.held(), kept.GameInProgress.held());
    EXPECT_EQ(shell.gameScreen, kept.gameScreen);

    // Back in a text mode the next visit goes on where the state says: the held game.
    pc->regs.ax = 0x0003;
    pc->Int(0x10);
    Visit();
    EXPECT_EQ(calls, std::vector<int>{2});
  }
}

TEST_F(PopupTest, TheMenuPictureCellByCell) {
  for (u8 mode : {3, 7}) {
    SCOPED_TRACE(int(mode));
    Boot({.videoMode = mode});
    shell = ShellState{};
    FillScreen();
    const std::string before = Page();
    // The expected 19 x 12 cells: frame, blank interior, then the texts.
    u8 chars[12][19], attrs[12][19];
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < 19; ++c) {
        const bool left = c == 0, right = c == 18, top = r == 0, bottom = r == 11;
        u8 ch = ' ';
        if (top || bottom) ch = kFrameHorizontal;
        if (left || right) ch = kFrameVertical;
        if (top && left) ch = kFrameTopLeft;
        if (top && right) ch = kFrameTopRight;
        if (bottom && left) ch = kFrameBottomLeft;
        if (bottom && right) ch = kFrameBottomRight;
        chars[r][c] = ch;
        attrs[r][c] = mode == 7 ? 0x70 : 0x79;
      }
    }
    for (const MenuText& t : kMenuTexts) {
      for (int i = 0; t.text[i]; ++i) {
        chars[t.row - 2][t.column - 5 + i] = u8(t.text[i]);
        attrs[t.row - 2][t.column - 5 + i] = mode == 7 ? 0x70 : t.attribute;
      }
    }
    bool checked = false;
    AtMs(100, [&] {
      checked = true;
      for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 19; ++c) {
          EXPECT_EQ(Char(5 + c, 2 + r), chars[r][c]) << 5 + c << "," << 2 + r;
          EXPECT_EQ(Attr(5 + c, 2 + r), attrs[r][c]) << 5 + c << "," << 2 + r;
        }
      }
      for (const MenuText& t : kMenuTexts) {
        EXPECT_EQ(Text(t.column, t.row, int(std::string(t.text).size())), t.text);
      }
      const std::string now = Page();
      for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
          if (col >= 5 && col <= 23 && row >= 2 && row <= 13) continue;
          const size_t at = size_t(row * 160 + col * 2);
          EXPECT_EQ(now.substr(at, 2), before.substr(at, 2)) << col << "," << row;
        }
      }
      EXPECT_EQ(pc->BlinkEnabled(), mode == 7);  // bright backgrounds while the menu shows
      EXPECT_EQ(CursorWord(), 0x1900);           // hidden below the last row
    });
    TapIn(200, "esc");
    Visit();
    EXPECT_TRUE(checked);
    EXPECT_EQ(Page(), before);
  }
}

TEST_F(PopupTest, MenuKeysInEitherCaseChooseTheActivity) {
  struct Case {
    const char* chord;
    Activity activity;
    int game;  // index in the game table; -1 for the help screen
  };
  constexpr Case kCases[] = {
      {"s", kActivityStakko, 0},  {"shift+s", kActivityStakko, 0},
      {"n", kActivityTiles, 1},   {"shift+n", kActivityTiles, 1},
      {"l", kActivityCycles, 2},  {"shift+l", kActivityCycles, 2},
      {"w", kActivityBreaker, 3}, {"shift+w", kActivityBreaker, 3},
      {"h", kActivityHelp, -1},   {"shift+h", kActivityHelp, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chord);
    Boot({});
    shell = ShellState{};
    calls.clear();
    pagesAtCall.clear();
    RecordGames();
    FillScreen();
    const std::string before = Page();
    bool helpSeen = false;
    TapIn(100, c.chord);
    if (c.game < 0) {
      AtMs(200, [&] { helpSeen = HelpShown(); });
      TapIn(300, "esc");
    }
    Visit();
    EXPECT_EQ(shell.activity, c.activity);
    EXPECT_EQ(shell.actionCode, kHidePopup);
    if (c.game >= 0) {
      ASSERT_EQ(calls, std::vector<int>{c.game});
      EXPECT_EQ(pagesAtCall[0], before);  // the menu was gone before the game began
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(helpSeen);
    }
    EXPECT_EQ(Page(), before);
  }
}

TEST_F(PopupTest, F1AndUnknownKeysRedrawTheMenuWithoutSavingItsBackgroundAgain) {
  FillScreen();
  const std::string before = Page();
  // Scribble on the menu's interior before every key: the next pass draws it afresh.
  const std::vector<std::string> keys = {"f1", "x", "1", "enter", "up", "space", "esc"};
  int redrawn = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    AtMs(int64_t(i) * 100 + 50, [&, i] {
      if (i > 0 && Char(15, 4) == ' ' && Attr(15, 4) == 0x79 && MenuShown()) ++redrawn;
      tk->PutCell(15, 4, 'Z', 0x4E);
    });
  }
  Keys(keys);
  Visit();
  EXPECT_EQ(redrawn, int(keys.size()) - 1);
  EXPECT_EQ(shell.activity, kActivityMenu);
  EXPECT_EQ(Page(), before);  // the background saved when the menu first opened
}

TEST_F(PopupTest, AGameHiddenWithEscIsResumedStraightAwayAtTheNextVisit) {
  RecordGames();
  FillScreen();
  const std::string before = Page();
  TapIn(100, "l");
  Visit();
  ASSERT_EQ(calls, std::vector<int>{2});
  EXPECT_EQ(shell.activity, kActivityCycles);

  const int64_t start = NowMs();
  Visit();  // no key at all
  EXPECT_EQ(calls, (std::vector<int>{2, 2}));
  EXPECT_EQ(pagesAtCall[1], before);  // no menu in between
  EXPECT_TRUE(shell.GameInProgress.held());
  EXPECT_LT(NowMs() - start, 5);
  EXPECT_EQ(Page(), before);
}

TEST_F(PopupTest, AGameReturning1GoesBackToTheMenuWhichAbandonsIt) {
  RecordGames();
  gameResult = kBackToMenu;
  FillScreen();
  const std::string before = Page();
  bool menuAfterGame = false;
  bool gameInProgressAtMenu = true;
  TapIn(100, "w");
  AtMs(200, [&] {
    menuAfterGame = MenuShown();
    gameInProgressAtMenu = shell.GameInProgress.held();
  });
  TapIn(300, "esc");
  Visit();
  EXPECT_EQ(calls, std::vector<int>{3});
  EXPECT_TRUE(menuAfterGame);
  EXPECT_FALSE(gameInProgressAtMenu);
  EXPECT_EQ(shell.activity, kActivityMenu);
  EXPECT_EQ(Page(), before);
}

TEST_F(PopupTest, TheFirstVisitAfterActionCode1ShowsTheMenu) {
  RecordGames();
  for (Activity activity : {kActivityStakko, kActivityBreaker, kActivityHelp}) {
    SCOPED_TRACE(int(activity));
    shell.activity = activity;
    shell.actionCode = kBackToMenu;
    MarkGameHeld(shell);
    bool menu = false;
    AtMs(50, [&] { menu = MenuShown(); });
    TapIn(100, "esc");
    Visit();
    EXPECT_TRUE(menu);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shell.activity, kActivityMenu);
    EXPECT_FALSE(shell.GameInProgress.held());
  }
}

}  // namespace
}  // namespace kestrilo
