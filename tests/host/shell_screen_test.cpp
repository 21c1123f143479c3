#include "host/shell_screen.h"

#include <gtest/gtest.h>

#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr uint8_t kPlain = 0x07;

// An expected screen: blank cells in light grey on black, with text put where a test wants it.
struct Golden {
  ShellScreen::Cells cells;
  Golden() {
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = kPlain;
  }
  // Puts code page 437 bytes with one attribute.
  void Put(int row, int col, std::string_view text, uint8_t attribute = kPlain) {
    for (char c : text) {
      size_t i = size_t(2 * (row * kPageColumns + col++));
      cells[i] = uint8_t(c), cells[i + 1] = attribute;
    }
  }
  // Puts one character per attribute.
  void PutEach(int row, int col, std::string_view text, std::vector<uint8_t> attributes) {
    for (size_t k = 0; k < text.size(); ++k)
      Put(row, col + int(k), text.substr(k, 1), attributes[k]);
  }
};

// Lists the cells that differ, so a failure shows where and how.
std::string Differences(const ShellScreen::Cells& got, const ShellScreen::Cells& want) {
  std::string out;
  for (size_t i = 0; i < got.size(); i += 2) {
    if (got[i] == want[i] && got[i + 1] == want[i + 1]) continue;
    char line[80];
    std::snprintf(line, sizeof line, "row %zu col %zu: got %02X/%02X want %02X/%02X\n",
                  i / 2 / kPageColumns, i / 2 % kPageColumns, got[i], got[i + 1], want[i],
                  want[i + 1]);
    out += line;
  }
  return out;
}

ShellScreen::Cells Snapshot(const ShellScreen& screen) {
  ShellScreen::Cells cells{};
  screen.CopyTo(cells);
  return cells;
}

TEST(ShellScreenTest, RendersColoursGlyphsAndAlternateScreenAsCells) {
  ShellScreen screen;
  // Row 0: ANSI colours, bold, reverse, bright colours.
  screen.Write(
      "\x1b[31mR\x1b[44mB\x1b[1mX\x1b[0m"
      "\x1b[1mD\x1b[0m\x1b[7mV\x1b[0m\x1b[103mY\x1b[0m\x1b[92mG\x1b[1;7;31mQ\x1b[0m");
  // Row 1: 256-colour and RGB colours folded to the nearest PC colour.
  screen.Write(
      "\x1b[2;1H"
      "\x1b[38;5;9mA\x1b[38;5;196mB\x1b[38;5;231;48;5;21mC\x1b[0;38;5;244mD"
      "\x1b[38;5;16;48;5;252mE\x1b[0;38;2;250;240;80mF\x1b[48;2;0;170;0mG"
      "\x1b[0;1;38;5;1mH\x1b[0;1;38;2;170;0;0mI\x1b[0m");
  // Row 2: DEC line drawing, block glyphs, an accented letter, a wide and an unknown character.
  screen.Write(
      "\x1b[3;1H\x1b(0lqk\x1b(B\xe2\x96\x80\xe2\x96\x84\xe2\x96\x88\xc3\xa9"
      "\xe4\xb8\xad\xe2\x98\x83x");
  screen.Write("\x1b[4;1Hmain");

  Golden main;
  main.PutEach(0, 0, "RBXDVYGQ", {0x04, 0x14, 0x1C, 0x0F, 0x70, 0xE7, 0x0A, 0xC0});
  main.PutEach(1, 0, "ABCDEFGHI", {0x0C, 0x04, 0x1F, 0x07, 0x70, 0x0E, 0x2E, 0x0C, 0x04});
  main.Put(2, 0, "\xDA\xC4\xBF\xDF\xDC\xDB\x82? ?x");
  main.Put(3, 0, "main");
  ShellScreen::Cells cells = Snapshot(screen);
  EXPECT_EQ(Differences(cells, main.cells), "");

  screen.Write("\x1b[?1049h\x1b[1;1H\x1b[45malt\x1b[0m");
  Golden alternate;
  alternate.Put(0, 0, "alt", 0x57);
  cells = Snapshot(screen);
  EXPECT_EQ(Differences(cells, alternate.cells), "");

  screen.Write("\x1b[?1049l");
  cells = Snapshot(screen);
  EXPECT_EQ(Differences(cells, main.cells), "");
  EXPECT_EQ(screen.cursor(), (ShellScreen::Cursor{4, 3, true}));

  screen.Write("\x1b[10;20H\x1b[?25l");
  EXPECT_EQ(screen.cursor(), (ShellScreen::Cursor{19, 9, false}));
  screen.Write("\x1b[?25h");
  EXPECT_TRUE(screen.cursor().visible);
}

TEST(ShellScreenTest, FullSizeFrameKeepsWhatTheFoldLoses) {
  ShellScreen screen(100, 30);
  screen.Write(
      "\x1b[3;38;5;200mi\x1b[0;4;38;2;1;2;3;48;2;250;251;252mu\x1b[0;9;1mS\x1b[0m"
      "\xe2\x82\xac\xe6\xbc\xa2"
      "e\xcc\x81\x1b[7m \x1b[0m\x1b[30;100Hz");
  const TermFrame f = screen.Frame();
  ASSERT_EQ(f.columns, 100);
  ASSERT_EQ(f.rows, 30);
  EXPECT_EQ(f.at(0, 0).text, "i");
  EXPECT_TRUE(f.at(0, 0).style.italic);
  EXPECT_EQ(f.at(0, 0).style.fg, Colour::Indexed(200));
  EXPECT_EQ(f.at(0, 1).style.underline, 1);
  EXPECT_EQ(f.at(0, 1).style.fg, Colour::Rgb(1, 2, 3));
  EXPECT_EQ(f.at(0, 1).style.bg, Colour::Rgb(250, 251, 252));
  EXPECT_TRUE(f.at(0, 2).style.strike && f.at(0, 2).style.bold);
  EXPECT_EQ(f.at(0, 3).text, "\xe2\x82\xac");
  EXPECT_EQ(f.at(0, 4), (TermCell{"\xe6\xbc\xa2", 2, {}}));
  EXPECT_EQ(f.at(0, 5).width, 0);
  EXPECT_EQ(f.at(0, 6).text, "e\xcc\x81");
  EXPECT_EQ(f.at(0, 7).text, "");  // a space is a blank, here a reversed one
  EXPECT_TRUE(f.at(0, 7).style.reverse);
  EXPECT_EQ(f.at(0, 8).style, CellStyle{});  // default colours stay the terminal's own
  EXPECT_EQ(f.at(29, 99).text, "z");

  // The PC's window from (row 0, column 3) on; beyond the screen's 30 rows it is blank.
  screen.Write("\x1b[25;4HQ");
  ShellScreen::Cells cells{};
  screen.FoldTo(cells, 0, 3);
  EXPECT_EQ(cells[0], '?');  // no euro sign on the PC
  EXPECT_EQ(cells[2], '?');  // nor a wide character, whose right half is a blank
  EXPECT_EQ(cells[4], ' ');
  EXPECT_EQ(cells[6], 'e');  // the base character of a combined one
  EXPECT_EQ(cells[2 * 25 * 80 - 160], 'Q');
  screen.FoldTo(cells, 10, 90);
  EXPECT_EQ(cells[2 * 19 * 80 + 2 * 9], 'z');
  EXPECT_EQ(cells[2 * 19 * 80 + 2 * 10], ' ');
  EXPECT_EQ(cells[2 * 19 * 80 + 2 * 10 + 1], 0x07);
}

// A frame and a fold kept and brought up to date row by row end up as the screen read whole,
// whatever the output did: wrote, scrolled (also inside a region, and down), erased, inserted,
// switched screens, turned the screen's colours, resized or reset.
TEST(ShellScreenTest, AFrameBroughtUpToDateIsTheWholeScreen) {
  ShellScreen screen(40, 12);
  TermFrame kept;
  screen.UpdateFrame(kept);
  ShellScreen::Cells keptFold{};
  screen.UpdateFold(keptFold, 1, 2);
  const struct {
    const char* what;
    std::string bytes;
    int columns = 0, rows = 0;  // a resize instead, when set
  } steps[] = {
      {"text", "\x1b[31mred\x1b[0m plain\r\n\xe6\xbc\xa2 wide"},
      {"cursor only", "\x1b[5;5H"},
      {"one cell far down", "\x1b[11;30Hx"},
      {"scrolled", std::string(15, '\n') + "bottom"},
      {"region scrolled", "\x1b[3;6r\x1b[6;1H\n\n\x1b[r\x1b[4;1Hin region"},
      {"scrolled down", "\x1b[1;1H\x1bM\x1bMtop"},
      {"erased", "\x1b[2;3H\x1b[K\x1b[8;1H\x1b[J"},
      {"inserted and deleted", "\x1b[1;1H\x1b[2L\x1b[3;2H\x1b[4P\x1b[5@"},
      {"alternate screen", "\x1b[?1049halt\r\n\x1b[44mblue"},
      {"back to the main screen", "\x1b[?1049l"},
      {"reverse screen", "\x1b[?5h"},
      {"reverse again", "\x1b[?5l"},
      {"resized", "", 30, 8},
      {"resized back", "", 40, 12},
      {"reset",
       "\x1b"
       "c"
       "after reset"},
  };
  for (const auto& step : steps) {
    if (step.columns)
      screen.Resize(step.columns, step.rows);
    else
      screen.Write(step.bytes);
    screen.UpdateFrame(kept);
    const TermFrame whole = screen.Frame();
    ASSERT_EQ(kept.columns, whole.columns) << step.what;
    ASSERT_EQ(kept.rows, whole.rows) << step.what;
    for (int row = 0; row < whole.rows; ++row) {
      for (int col = 0; col < whole.columns; ++col) {
        ASSERT_EQ(kept.at(row, col), whole.at(row, col))
            << step.what << ": row " << row << ", column " << col;
      }
    }
    EXPECT_EQ(kept.cursorRow, whole.cursorRow) << step.what;
    EXPECT_EQ(kept.cursorColumn, whole.cursorColumn) << step.what;
    EXPECT_EQ(kept.cursorVisible, whole.cursorVisible) << step.what;
    screen.UpdateFold(keptFold, 1, 2);
    ShellScreen::Cells wholeFold{};
    screen.FoldTo(wholeFold, 1, 2);
    EXPECT_TRUE(keptFold == wholeFold) << step.what;
  }
}

// A resize resets the scrolling region, as a terminal does, and keeps everything the shell set or
// saved: the cursor it saved with ESC 7 (which leaving the alternate screen restores too), and the
// cursor's place.
TEST(ShellScreenTest, AResizeKeepsTheShellsSavedCursor) {
  struct Case {
    const char* what;
    const char* before;  // written before the resize
    const char* after;   // written after it
    int row, col;        // where the cursor is then, 0-based
  };
  const Case cases[] = {
      {"ESC 8 after a resize",
       "\x1b[5;6H\x1b"
       "7\x1b[10;12H",
       "\x1b"
       "8",
       4, 5},
      {"leaving the alternate screen after a resize", "\x1b[3;4H\x1b[?1049h\x1b[20;20H",
       "\x1b[?1049l", 2, 3},
      {"the cursor stays where it was", "\x1b[7;9H", "", 6, 8},
      {"the region is the whole screen again", "\x1b[2;5r\x1b[5;1H", "\x1b[30;1H\n\n", 29, 0},
  };
  for (const Case& c : cases) {
    ShellScreen screen(40, 24);
    screen.Write(c.before);
    screen.Resize(50, 30);
    screen.Write(c.after);
    EXPECT_EQ(screen.cursor().row, c.row) << c.what;
    EXPECT_EQ(screen.cursor().col, c.col) << c.what;
  }
}

TEST(ShellScreenTest, ResizesAndPullsBackLinesScrolledOffTheMainScreen) {
  ShellScreen screen(20, 4);
  // The alternate screen says that it is on.
  screen.Write("\x1b[?1049h\r\n\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(screen.altScreen());
  screen.Write("\x1b[?1049l");
  EXPECT_FALSE(screen.altScreen());

  screen.Resize(30, 2);
  EXPECT_EQ(screen.Frame().columns, 30);
  EXPECT_EQ(screen.Frame().rows, 2);
  EXPECT_LT(screen.cursor().row, 2);
  screen.Write("\x1b[9;99H");
  EXPECT_EQ(screen.cursor().row, 1);
  EXPECT_EQ(screen.cursor().col, 29);

  // A request to erase the saved lines (as `clear` sends) takes those pushed before it, so that
  // a taller screen does not pull them back.
  ShellScreen erase(20, 2);
  erase.Write("1\r\n2\r\n3\x1b[3J\r\n4\r\n5");
  erase.Resize(20, 6);
  std::string pulled;
  for (int row = 0; row < 6; ++row) pulled += erase.Frame().at(row, 0).text;
  EXPECT_EQ(pulled, "2345") << "an erased line is not pulled back";

  // Taller again, the screen pulls its newest scrolled-off lines back down, as a terminal does.
  ShellScreen grow(20, 4);
  grow.Write("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  grow.Resize(10, 6);
  const TermFrame grown = grow.Frame();
  std::string column;
  for (int row = 0; row < 6; ++row) column += grown.at(row, 0).text;
  EXPECT_EQ(column, "345678");
  EXPECT_EQ(grown.at(0, 5), TermCell{});
  EXPECT_EQ(grow.cursor().row, 5);
}

// A character printed on the last column leaves a wrap pending, which a popup must bring back.
TEST(ShellScreenTest, KnowsAPendingWrapOnTheLastColumn) {
  struct Case {
    const char* what;
    const char* output;
    bool endsInText;
    bool pending;
  };
  const Case cases[] = {
      {"printed on the last column", "\x1b[1;10H\x1b[1mz", true, true},
      {"printed next to it", "\x1b[1;8Hyz", true, false},
      {"printed there, then moved back to it", "\x1b[1;10Hz\x1b[1;10H", false, false},
      {"a wrap taken", "\x1b[1;10Hzq", true, false},
      {"a wide character at the end", "\x1b[1;9H\xe6\xbc\xa2", true, false},
  };
  for (const Case& c : cases) {
    ShellScreen screen(10, 4);
    screen.Write(c.output, c.endsInText);
    EXPECT_EQ(screen.WrapPending(c.endsInText), c.pending) << c.what;
  }
}

// A line feed on the bottom row scrolls the screen; the cursor stays on the bottom row.
TEST(ShellScreenTest, ALineFeedOnTheBottomRowScrolls) {
  ShellScreen screen;
  screen.Write("\x1b[25;1Hbottom\x1b[25;1H\n");
  ShellScreen::Cells cells = Snapshot(screen);
  EXPECT_EQ(cells[2 * 23 * kPageColumns], 'b');
  EXPECT_EQ(screen.cursor().row, 24);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The terminal cell libvterm's own screen layer shows, converted as the host converts its own.
TermCell ReferenceCell(VTermScreen* screen, int row, int col) {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
  TermCell out;
  if (c.chars[0] == 0xFFFFFFFF) {
    out.width = 0;
    return out;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
    const uint32_t cp = c.chars[i];
    if (i == 0 && cp == ' ' && c.chars[1] == 0) break;
    if (cp < 0x80) {
      out.text += char(cp);
    } else if (cp < 0x800) {
      out.text += char(0xC0 | cp >> 6), out.text += char(0x80 | (cp & 0x3F));
    } else {
      out.text += char(0xE0 | cp >> 12), out.text += char(0x80 | (cp >> 6 & 0x3F));
      out.text += char(0x80 | (cp & 0x3F));
    }
  }
  out.width = c.width == 2 ? 2 : 1;
  const auto colour = [](const VTermColor& v) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&v) || VTERM_COLOR_IS_DEFAULT_BG(&v)) return Colour{};
    if (VTERM_COLOR_IS_INDEXED(&v)) return Colour::Indexed(v.indexed.idx);
    return Colour::Rgb(v.rgb.red, v.rgb.green, v.rgb.blue);
  };
  out.style.fg = colour(c.fg);
  out.style.bg = colour(c.bg);
  out.style.bold = c.attrs.bold;
  out.style.italic = c.attrs.italic;
  out.style.blink = c.attrs.blink;
  out.style.reverse = c.attrs.reverse;
  out.style.strike = c.attrs.strike;
  out.style.underline = uint8_t(c.attrs.underline);
  return out;
}

// The host keeps the cells itself (libvterm's screen layer moves every cell for each scrolled
// line): whatever the output, they are the ones libvterm's screen layer has, and so is the
// cursor.
TEST(ShellScreenTest, KeepsTheCellsLibvtermsScreenWould) {
  const char* cases[] = {
      "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight",
      "\x1b[2;4r\x1b[4;1Ha\nb\nc\nd\x1b[r",                           // a scrolling region
      "abcdefgh\x1b[1;3H\x1b[2@\x1b[1P\x1b[2;1Hxyz\x1b[2;2H\x1b[3@",  // characters in and out
      "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[2L\x1b[1M\x1b[3S\x1b[1T",        // lines in and out, scrolls
      "\x1b[41mred\x1b[K\x1b[2;1H\x1b[44;1mblue\x1b[J\x1b[0m",        // erases in the pen's colours
      "\xe6\xbc\xa2\xe5\xad\x97|e\xcc\x81\x1b[1;2Hx",  // wide, combining, half overwritten
      "\x1bM\x1bMtop\x1b[6;1H\x1b"
      "D\x1b"
      "Ebottom",                                                   // index and reverse index
      "main\x1b[?1049halt\x1b[2;2H\x1b[?1049lback",                // the alternate screen
      "\x1b[38;5;200;48;2;1;2;3;3;4;9;5mstyled\x1b[7mrev\x1b[0m",  // every style
      "a\tb\tc\x1b[3g\x1b[1;15H\x1bHq\r\tz",                       // tabs
      "\x1b[2;5r\x1b[?6h\x1b[3;1Horigin\x1b[?6l\x1b[r",            // origin mode
      // Lines in and out between left and right margins: part of each row moves.
      "abcdefg\r\nhijklmn\r\nopqrstu\x1b[?69h\x1b[2;5s\x1b[1;3r\x1b[1;2H\x1b[M\x1b[2;2H\x1b[L",
      "abcdefg\r\nhijklmn\r\nopqrstu\x1b[?69h\x1b[2;5s\x1b[1;3r\x1b[1;2H\x1b[L\x1b[3;2H\x1b[M",
  };
  for (const char* output : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(output)));
    for (const auto& [columns, rows] : {std::pair{20, 6}, std::pair{7, 3}}) {
      ShellScreen screen(columns, rows);
      VTerm* vt = vterm_new(rows, columns);
      vterm_set_utf8(vt, 1);
      VTermScreen* reference = vterm_obtain_screen(vt);
      vterm_screen_enable_altscreen(reference, 1);
      vterm_screen_reset(reference, 1);
      vterm_input_write(vt, " \r", 2);
      screen.Write(output);
      vterm_input_write(vt, output, std::strlen(output));
      const TermFrame frame = screen.Frame();
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
          EXPECT_EQ(frame.at(r, c), ReferenceCell(reference, r, c))
              << columns << "x" << rows << " row " << r << " column " << c;
      }
      VTermPos pos;
      vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
      EXPECT_EQ(screen.cursor().row, pos.row);
      EXPECT_EQ(screen.cursor().col, pos.col);
      vterm_free(vt);
    }
  }
}

}  // namespace
}  // namespace host
