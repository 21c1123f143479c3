#include "host/screen_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "host/shell_modes.h"
#include "host/shell_screen.h"

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The shell's screen (the host's shadow of it), page 0 with the shell's cells, the rules, and a
// terminal that plays the user's: it gets the shell's output and everything the rules write.
struct Scene {
  ShellScreen shell;
  ShellScreen terminal;
  ShellModes modes;
  ScreenRules rules;
  TextScreen page{};
  PageCells copy{};
  TermFrame frame;

  Scene(int columns, int rows, std::string_view output, bool alternateScreen = true)
      : shell(columns, rows),
        terminal(columns, rows),
        rules(ViewportPlace::kCentre, alternateScreen) {
    rules.Resize(columns, rows);
    Shell(output);
  }
  void Shell(std::string_view output) {
    std::string scratch;
    int bells = 0;
    modes.Follow(output, scratch, bells);
    shell.Write(output, modes.lastPrinted());
    terminal.Write(output);
    Fold();
  }
  void Fold() {
    rules.TakeViewportMoved();
    shell.FoldTo(copy, rules.viewport().row, rules.viewport().column);
    page.cells = copy;
    page.cursorRow = kTextRows;  // hidden
  }
  void Resize(int columns, int rows) {
    shell.Resize(columns, rows);
    terminal.Resize(columns, rows);
    modes.Resized();
    rules.Resize(columns, rows);
  }
  // The popup writes text into page 0 at a PC row and column.
  void Popup(int row, int column, std::string_view text, uint8_t attribute = 0x1F) {
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t at = size_t(2 * (row * kTextColumns + column + int(i)));
      page.cells[at] = uint8_t(text[i]);
      page.cells[at + 1] = attribute;
    }
  }
  // Puts page 0 back as the popup found it (a hide does so before the popup ends).
  void Unpopup() { page.cells = copy; }
  ScreenView View() {
    frame = shell.Frame();
    const auto cursor = shell.cursor();
    return {frame, page, copy, shell.altScreen(), modes.Restore(cursor.row, cursor.col)};
  }
  std::string Frame(bool shown) {
    const std::string out = rules.Frame(shown, View());
    terminal.Write(out);
    return out;
  }
  std::string Text(int row) const {
    std::string out;
    const TermFrame f = terminal.Frame();
    for (int c = 0; c < f.columns; ++c) out += f.at(row, c).text.empty() ? " " : f.at(row, c).text;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
};

// Which screen a popup is drawn on, and that hiding it gives the shell's screen back: the main
// screen the terminal kept, or the cells drawn back from the shadow.
TEST(ScreenRulesTest, APopupIsDrawnOnTheRightScreenAndGivesTheShellsScreenBack) {
  struct Case {
    const char* what;
    const char* output;    // the shell's, before the hot key
    bool alternateScreen;  // KESTRILO_ALTERNATE_SCREEN
    PopupPlace place;
  };
  const Case cases[] = {
      {"the main screen: on the terminal's alternate screen", "$ ls\r\nfile\r\n$ ", true,
       PopupPlace::kAlternateScreen},
      {"the shell's alternate screen: in place", "\x1b[?1049h\x1b[Hvi text\r\n~\r\n~", true,
       PopupPlace::kInPlace},
      {"no alternate screen to be had: in place", "$ ls\r\nfile\r\n$ ", false,
       PopupPlace::kInPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s(80, 24, c.output, c.alternateScreen);
    const TermFrame before = s.terminal.Frame();
    s.Popup(0, 0, "MENU");
    const std::string shown = s.Frame(true);
    EXPECT_EQ(s.rules.state(), ScreenState::kPopup);
    EXPECT_EQ(s.rules.place(), c.place);
    EXPECT_EQ(Count(shown, "\x1b[?1047h"), c.place == PopupPlace::kAlternateScreen ? 1u : 0u);
    EXPECT_EQ(s.Text(0).substr(0, 4), "MENU");
    EXPECT_FALSE(s.rules.outputFlows()) << "the shell's output waits";
    s.Unpopup();
    const std::string hidden = s.Frame(false);
    EXPECT_EQ(Count(hidden, "\x1b[?1047l"), c.place == PopupPlace::kAlternateScreen ? 1u : 0u);
    EXPECT_EQ(s.rules.state(), ScreenState::kShell);
    EXPECT_TRUE(s.rules.outputFlows());
    EXPECT_EQ(s.terminal.Frame().cells, before.cells);
    EXPECT_EQ(s.terminal.cursor(), s.shell.cursor());
  }
}

// One alternate-screen switch each way, however many frames come, and no frame at all when
// nothing changed.
TEST(ScreenRulesTest, EachSwitchAndEachChangeIsWrittenOnce) {
  Scene s(100, 30, "$ ");
  EXPECT_EQ(s.Frame(false), "") << "outside a popup the host draws nothing";
  s.Popup(3, 5, "x");
  std::string all = s.Frame(true);
  EXPECT_EQ(s.Frame(true), "") << "nothing changed: nothing written";
  s.Popup(3, 6, "y");
  const std::string change = s.Frame(true);
  EXPECT_NE(change, "");
  EXPECT_LT(change.size(), 40u) << "only the changed cell";
  all += change;
  EXPECT_EQ(Count(all, "\x1b[?1047h"), 1u);
  s.Unpopup();
  EXPECT_EQ(Count(s.Frame(false), "\x1b[?1047l"), 1u);
  EXPECT_EQ(s.Frame(false), "");
  EXPECT_EQ(s.rules.Leave(s.View()), "") << "left already";
}

// A visit that draws nothing (a beep in a mode the popup refuses) shows nothing.
TEST(ScreenRulesTest, APopupThatDrawsNothingShowsNothing) {
  Scene s(80, 24, "$ ");
  EXPECT_EQ(s.Frame(true), "");
  EXPECT_EQ(s.rules.state(), ScreenState::kShell);
  EXPECT_EQ(s.Frame(false), "");
}

TEST(ScreenRulesTest, APopupNeedsAtLeast56By20) {
  struct Case {
    int columns, rows;
    bool allowed;
  };
  const Case cases[] = {{80, 24, true},  {56, 20, true},   {55, 20, false},
                        {56, 19, false}, {200, 10, false}, {30, 60, false}};
  for (const Case& c : cases) {
    ScreenRules rules(ViewportPlace::kCentre);
    rules.Resize(c.columns, c.rows);
    EXPECT_EQ(rules.popupAllowed(), c.allowed) << c.columns << "x" << c.rows;
  }
}

// The viewport follows the size outside popups only; during one the page is drawn where its
// window stays in view, and a notice comes only when the terminal is smaller than the window.
TEST(ScreenRulesTest, ShrinkingDuringAPopupKeepsItsWindowInView) {
  struct Case {
    int columns, rows;          // shrunk to
    bool notice;                // the window (PC rows 1-19, columns 4-55) cannot be seen
    int drawnRow, drawnColumn;  // where page 0's top-left is drawn, when it can
  };
  // Opened at 120x40, where the viewport is at row 7, column 20.
  const Case cases[] = {
      {120, 40, false, 7, 20}, {80, 24, false, 4, 20}, {60, 20, false, 0, 4},
      {52, 19, false, -1, -4}, {51, 19, true, 0, 0},   {52, 18, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    Scene s(120, 40, "$ ");
    EXPECT_EQ(s.rules.viewport(), (Viewport{7, 20}));
    s.Popup(1, 4, std::string(52, '#'));
    s.Popup(19, 4, std::string(52, '#'));
    s.Frame(true);
    s.Resize(c.columns, c.rows);
    const std::string out = s.Frame(true);
    EXPECT_EQ(s.rules.viewport(), (Viewport{7, 20})) << "the viewport stays during a popup";
    EXPECT_EQ(s.rules.keysWait(), c.notice);
    if (c.notice) {
      EXPECT_NE(out.find("needs a"), std::string::npos);
      EXPECT_NE(out.find("52x19"), std::string::npos) << "the window's own size";
      EXPECT_EQ(s.Frame(true), "") << "drawn once for a size";
    } else {
      EXPECT_EQ(s.rules.drawnAt(), (Viewport{c.drawnRow, c.drawnColumn}));
      EXPECT_EQ(s.Text(c.drawnRow + 1).substr(size_t(c.drawnColumn + 4), 52), std::string(52, '#'));
    }
    s.Unpopup();
    s.Frame(false);
    EXPECT_TRUE(s.rules.TakeViewportMoved());
    EXPECT_EQ(s.rules.viewport(), PlaceViewport(c.columns, c.rows, ViewportPlace::kCentre));
  }
}

TEST(ScreenRulesTest, BellsRingAtMostTenTimesASecond) {
  ScreenRules rules(ViewportPlace::kCentre);
  EXPECT_EQ(rules.Bell(0), "\a");
  EXPECT_EQ(rules.Bell(50 * kMs), "") << "held";
  EXPECT_EQ(rules.BellDueNs(), 100 * kMs);
  EXPECT_EQ(rules.Tick(99 * kMs), "");
  EXPECT_EQ(rules.Tick(100 * kMs), "\a") << "the held bell rings once the gap is over";
  EXPECT_EQ(rules.Tick(300 * kMs), "") << "and only once";
  EXPECT_EQ(rules.BellDueNs(), std::nullopt);
  // A flood of bells over a second.
  int rung = 0;
  for (int64_t t = kMs * 1000; t < kMs * 2000; t += kMs / 10)
    rung += int(rules.Bell(t).size() + rules.Tick(t).size());
  EXPECT_LE(rung, 10);
  EXPECT_GE(rung, 9);
}

// Page 0 in monochrome: reverse on any background, black and bright kept.
TEST(ScreenRulesTest, MonochromeAttributesKeepBlackAndBright) {
  struct Case {
    uint8_t colour, mono;
  };
  const Case cases[] = {{0x07, 0x07}, {0x0F, 0x0F}, {0x08, 0x0F}, {0x00, 0x00},
                        {0x01, 0x07}, {0x1F, 0x70}, {0x70, 0x70}, {0x80, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(MonochromeAttribute(c.colour), c.mono) << int(c.colour);
}

}  // namespace
}  // namespace host
