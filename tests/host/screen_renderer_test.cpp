/*
 * Frames drawn by ScreenRenderer are written into a second emulator, whose cells and cursor must
 * then equal the frame that was asked for. Random frames build up on one another, so an error in
 * what the renderer remembers of the terminal shows up in a later frame. Other tests pin exact
 * bytes, to hold the renderer to sending differences only. The order matters throughout: the bytes
 * of each Render must reach the terminal before the next Render, which builds on them. The last
 * test needs no terminal and checks how PC character and attribute bytes become cells.
 */
#include "host/screen_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/shell_screen.h"

namespace host {
namespace {

// A terminal emulator that plays the user's terminal: what the renderer writes goes in, the
// cells come out as frames.
class ReferenceTerminal {
 public:
  ReferenceTerminal(int columns, int rows) : screen_(columns, rows) {}
  void Write(const std::string& bytes) { screen_.Write(bytes); }
  TermFrame Frame() const { return screen_.Frame(); }
  ShellScreen& screen() { return screen_; }

 private:
  ShellScreen screen_;
};

// Colours print as kind/index/red, then one letter and a number for each attribute, so two cells
// can be compared by eye in a failure message.
std::string Describe(const TermCell& c) {
  return "'" + c.text + "' w" + std::to_string(c.width) + " fg" + std::to_string(c.style.fg.kind) +
         "/" + std::to_string(c.style.fg.index) + "/" + std::to_string(c.style.fg.red) + " bg" +
         std::to_string(c.style.bg.kind) + "/" + std::to_string(c.style.bg.index) + " b" +
         std::to_string(c.style.bold) + " i" + std::to_string(c.style.italic) + " u" +
         std::to_string(c.style.underline) + " k" + std::to_string(c.style.blink) + " r" +
         std::to_string(c.style.reverse) + " s" + std::to_string(c.style.strike);
}

// Checks cells first, then the cursor. The ASSERT on the width leaves only this helper, not the
// test that called it, so a caller that must stop has to ask HasFailure itself.
void ExpectShows(const ReferenceTerminal& term, const TermFrame& want) {
  const TermFrame got = term.Frame();
  ASSERT_EQ(got.columns, want.columns);
  int mismatches = 0;
  // Five differing cells are enough to see a pattern; a frame that is wrong all over would
  // otherwise flood the log.
  for (int row = 0; row < want.rows && mismatches < 5; ++row) {
    for (int col = 0; col < want.columns && mismatches < 5; ++col) {
      if (got.at(row, col) == want.at(row, col)) continue;
      ++mismatches;
      ADD_FAILURE() << "cell " << col << "," << row << ": got " << Describe(got.at(row, col))
                    << " want " << Describe(want.at(row, col));
    }
  }
  EXPECT_EQ(got.cursorVisible, want.cursorVisible);
  // A hidden cursor may stand anywhere, so its position counts only while it is visible.
  if (want.cursorVisible) {
    EXPECT_EQ(got.cursorRow, want.cursorRow);
    EXPECT_EQ(got.cursorColumn, want.cursorColumn);
  }
}

// A linear congruential generator with a fixed seed: unsigned overflow wraps, and the draws repeat
// on every run, so a failing frame can be reached again.
class Random {
 public:
  uint32_t Next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly (the lowest one just alternates), so the low
    // eight are dropped and 24 bits remain.
    return seed_ >> 8;
  }
  // Gives 0 to n - 1; n must not be zero.
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint32_t seed_ = 12345;
};

// Random cells like real screens: ASCII, accented and box letters, wide characters, combining
// marks, and every kind of colour and attribute.
void RandomCells(Random& rnd, TermFrame& f, int edits) {
  static const std::vector<std::string> kNarrow = {"a", "Z", "~", "é", "ß",         "€",
                                                   "—", "│", "▀", "ж", "e\xcc\x81", "a\xcc\x88"};
  static const std::vector<std::string> kWide = {"漢", "字", "あ", "한"};
  for (int e = 0; e < edits; ++e) {
    const int row = int(rnd.Below(uint32_t(f.rows)));
    const int col = int(rnd.Below(uint32_t(f.columns)));
    CellStyle style;
    const auto colour = [&rnd]() {
      switch (rnd.Below(4)) {
        case 0:
          return Colour{};
        case 1:
          return Colour::Indexed(uint8_t(rnd.Below(16)));
        case 2:
          return Colour::Indexed(uint8_t(rnd.Below(256)));
        default:
          return Colour::Rgb(uint8_t(rnd.Next()), uint8_t(rnd.Next()), uint8_t(rnd.Next()));
      }
    };
    style.fg = colour();
    style.bg = colour();
    // One draw supplies six attributes: 0x29, for instance, sets bold (1), reverse (8) and
    // underline (32). Underline is shifted down first because it is held as a number, 0 or 1.
    const uint32_t bits = rnd.Next();
    style.bold = bits & 1, style.italic = bits & 2, style.blink = bits & 4;
    style.reverse = bits & 8, style.strike = bits & 16, style.underline = (bits >> 5) % 2;
    // Clear what this cell would break: halves of wide characters around it.
    auto clear = [&f](int r, int c) {
      if (c < 0 || c >= f.columns) return;
      TermCell& cell = f.at(r, c);
      // A left half takes its right neighbour with it, and a right half (width 0) its left one, so
      // no half is left alone in the frame.
      if (cell.width == 2 && c + 1 < f.columns) f.at(r, c + 1) = TermCell{};
      if (cell.width == 0 && c > 0) f.at(r, c - 1) = TermCell{};
      cell = TermCell{};
    };
    // A wide character cannot start in the last column, where its right half would have no cell.
    const bool wide = rnd.Below(4) == 0 && col + 1 < f.columns;
    clear(row, col);
    // The second cell may hold the left half of another wide character: placing one at columns 4
    // and 5 over one at 5 and 6 must blank column 6 too.
    if (wide) clear(row, col + 1);
    TermCell& cell = f.at(row, col);
    cell.style = style;
    if (wide) {
      cell.text = kWide[rnd.Below(uint32_t(kWide.size()))];
      cell.width = 2;
      // The right half is an empty cell of width 0 in the default style, whatever the style of the
      // left half.
      f.at(row, col + 1) = TermCell{"", 0, {}};
    } else {
      // An empty text keeps the random style, which tests blanks with colours and attributes.
      cell.text = rnd.Below(5) == 0 ? "" : kNarrow[rnd.Below(uint32_t(kNarrow.size()))];
    }
  }
}

TEST(ScreenRendererTest, ReferenceTerminalShowsEveryFrame) {
  Random rnd;
  ScreenRenderer r;
  // One renderer serves all three terminals, so it must draw in full when the size changes rather
  // than trust what it sent to the one before.
  for (const auto& [columns, rows] : std::vector<std::pair<int, int>>{{30, 8}, {41, 12}, {30, 8}}) {
    ReferenceTerminal term(columns, rows);
    // Leftovers from before the first frame.
    term.Write("\x1b[1;4;7;35;42m" + std::string(size_t(columns * rows - 1), '#'));
    TermFrame f(columns, rows);
    for (int frame = 0; frame < 60; ++frame) {
      SCOPED_TRACE(testing::Message() << columns << "x" << rows << " frame " << frame);
      // Every tenth frame has no edits. Frame 0 is therefore blank and must still wipe the
      // leftovers.
      RandomCells(rnd, f, frame % 10 == 0 ? 0 : int(rnd.Below(40)));
      if (frame % 7 == 3) {
        f.cursorVisible = rnd.Below(3) != 0;
        f.cursorRow = int(rnd.Below(uint32_t(rows)));
        f.cursorColumn = int(rnd.Below(uint32_t(columns)));
      }
      if (frame == 25) {
        // Something else scribbles on the terminal. Wrapping goes back on first, since the
        // renderer turns it off and the text would otherwise pile up at the end of one row instead
        // of filling two.
        term.Write("\x1b[?7h\x1b[H\x1b[1;33m" + std::string(size_t(columns * 2), '@'));
        // Without this the renderer would still count on its last frame and leave the scribbles
        // wherever the cells had not changed.
        r.Invalidate();
      }
      const std::string out = r.Render(f);
      term.Write(out);
      ExpectShows(term, f);
      if (HasFailure()) {
        std::string shown;
        for (char ch : out) shown += ch == 27 ? std::string("\\e") : std::string(1, ch);
        ADD_FAILURE() << shown;
      }
      // Later frames build on this one, so going on would only repeat the same failure.
      if (HasFailure()) return;
    }
  }
}

TEST(ScreenRendererTest, SendsOnlyWhatChangedAndNeverClearsTheScreen) {
  ScreenRenderer r;
  TermFrame f(20, 5);
  f.cursorVisible = true;
  const std::string first = r.Render(f);
  EXPECT_EQ(first.find("\x1b[2J"), std::string::npos);  // a clear can reach the scrollback
  // With wrapping off, the last column can be written without the cursor moving on to the next
  // row.
  EXPECT_NE(first.find("\x1b[?7l"), std::string::npos);
  EXPECT_EQ(r.Render(f), "");

  f.at(3, 7).text = "x";
  // Row 3, column 7 becomes 4;8 because the terminal counts from one. The cursor is hidden while
  // the cell is drawn, then put back and shown; the cursor move below needs no hiding.
  EXPECT_EQ(r.Render(f), "\x1b[?25l\x1b[4;8H\x1b[0mx\x1b[1;1H\x1b[?25h");
  f.cursorRow = 2;
  EXPECT_EQ(r.Render(f), "\x1b[3;1H");
  f.cursorVisible = false;
  EXPECT_EQ(r.Render(f), "\x1b[?25l");

  // A wide character over two cells is written once, at its left half; after it the cursor is
  // placed anew, since terminals may count its width differently.
  f.at(1, 4) = TermCell{"漢", 2, {}};
  f.at(1, 5) = TermCell{"", 0, {}};
  f.at(1, 6).text = "y";
  // The pen is set once, since both characters share the default style. Column 6 becomes 7 in the
  // second move.
  EXPECT_EQ(r.Render(f), "\x1b[?25l\x1b[2;5H\x1b[0m漢\x1b[2;7Hy");
}

// Told what the terminal shows (the shell's own output drew it), the renderer sends only the
// cells a popup changes there, and then only those cells back.
TEST(ScreenRendererTest, AnAssumedFrameIsDrawnOverByDifferencesOnly) {
  ReferenceTerminal term(20, 3);
  ShellScreen shell(20, 3);
  const std::string output = "first\r\n\x1b[31msecond\x1b[0m\r\nthird";
  shell.Write(output);
  term.Write(output);
  const TermFrame shellFrame = shell.Frame();
  ScreenRenderer r;
  // From here the renderer takes this frame as already on the terminal, though it sent none of it.
  r.Assume(shellFrame);
  TermFrame covered = shellFrame;
  covered.at(1, 2).text = "#";
  const std::string over = r.Render(covered);
  EXPECT_EQ(over.find("first"), std::string::npos) << "only the changed cell is sent";
  term.Write(over);
  ExpectShows(term, covered);
  term.Write(r.Render(shellFrame));
  ExpectShows(term, shellFrame);
  EXPECT_EQ(r.Render(shellFrame), "");
}

// Rows read from the shell's screen carry the number of their reading, which spares comparing
// them; a row changed since (a popup over it) compares again, and is drawn back afterwards.
TEST(ScreenRendererTest, ARowDrawnOverIsDrawnBackFromItsReading) {
  ReferenceTerminal term(20, 3);
  ScreenRenderer r;
  ShellScreen shell(20, 3);
  shell.Write("first\r\nsecond");
  const TermFrame shellFrame = shell.Frame();
  TermFrame covered = shellFrame;
  covered.at(1, 2).text = "#";
  // The third step is the one that matters: row 1 has the same reading as in the first step, yet
  // the terminal now shows the popup's cell there. The cast gives the list a single pointer type.
  for (const TermFrame* f : {&shellFrame, static_cast<const TermFrame*>(&covered), &shellFrame}) {
    term.Write(r.Render(*f));
    ExpectShows(term, *f);
  }
}

TEST(ScreenRendererTest, NoticeFitsCoversAndForcesAFullFrame) {
  for (const auto& [columns, rows] : std::vector<std::pair<int, int>>{{40, 10}, {8, 1}, {3, 2}}) {
    ReferenceTerminal term(columns, rows);
    term.Write(std::string(size_t(columns * rows - 1), '#'));
    ScreenRenderer r;
    TermFrame f(columns, rows);
    // The bytes are dropped, so the renderer believes in a blank screen while the terminal is full
    // of marks. Notice must cover them without relying on that belief.
    r.Render(f);
    const std::string out = r.Notice(columns, rows, {"a notice line", "(and another)"});
    term.Write(out);
    const TermFrame shown = term.Frame();
    std::string text;
    for (const TermCell& c : shown.cells) text += c.text.empty() ? " " : c.text;
    EXPECT_EQ(text.find('#'), std::string::npos);
    // A line is cut to the width: 8 columns show "a notice", and the single row there leaves no
    // room for the second line.
    EXPECT_NE(text.find(std::string("a notice line").substr(0, size_t(columns))),
              std::string::npos);
    // The same frame as before would give no bytes if the notice had not made the renderer forget
    // it.
    EXPECT_NE(r.Render(f), "");
  }
}

TEST(ScreenRendererTest, PcCellsInColourAndMonochrome) {
  struct Case {
    uint8_t attr;
    bool mono, blink;
    Colour fg, bg;
    bool bold, underline, blinking, reverse, visible;
  };
  const Colour kDef{};
  // In 0x1E the background 1 is the PC's blue, which is ANSI 4; the foreground 14 is bright (8)
  // plus green and red (6), which is ANSI 8 + 3 = 11. In 0x9E bit 7 either blinks or, with
  // blinking off, lifts the background from 4 to 12.
  const Case cases[] = {
      // Colour: the PC's blue-green-red bits reordered to ANSI's, bit 7 blinks or brightens.
      {0x1E, false, true, Colour::Indexed(11), Colour::Indexed(4), false, false, false, false,
       true},
      {0x9E, false, true, Colour::Indexed(11), Colour::Indexed(4), false, false, true, false, true},
      {0x9E, false, false, Colour::Indexed(11), Colour::Indexed(12), false, false, false, false,
       true},
      {0x64, false, true, Colour::Indexed(1), Colour::Indexed(3), false, false, false, false, true},
      // Monochrome: the terminal's own colours.
      {0x07, true, true, kDef, kDef, false, false, false, false, true},
      {0x0F, true, true, kDef, kDef, true, false, false, false, true},
      {0x01, true, true, kDef, kDef, false, true, false, false, true},
      {0x70, true, true, kDef, kDef, false, false, false, true, true},
      {0xF0, true, true, kDef, kDef, false, false, true, true, true},
      {0x00, true, true, kDef, kDef, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attr " << int{c.attr} << " mono " << c.mono);
    // 0xDB is the full block in code page 437, so a hidden cell is easy to tell from a visible one
    // by its empty text.
    const TermCell cell = PcCell(0xDB, c.attr, c.mono, c.blink);
    EXPECT_EQ(cell.text, c.visible ? "█" : "");
    EXPECT_EQ(cell.style.fg, c.fg);
    EXPECT_EQ(cell.style.bg, c.bg);
    EXPECT_EQ(cell.style.bold, c.bold);
    EXPECT_EQ(cell.style.underline, c.underline ? 1 : 0);
    EXPECT_EQ(cell.style.blink, c.blinking);
    EXPECT_EQ(cell.style.reverse, c.reverse);
  }
  // The three blanks are one.
  EXPECT_EQ(PcCell(0x00, 0x07, false, true), PcCell(' ', 0x07, false, true));
  // Equal cells mean that a program swapping one blank for another causes no drawing.
  EXPECT_EQ(PcCell(0xFF, 0x07, false, true), PcCell(' ', 0x07, false, true));
}

}  // namespace
}  // namespace host
