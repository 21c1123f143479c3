#include "host/screen_composer.h"

#include <gtest/gtest.h>

#include "host/shell_screen.h"

namespace host {
namespace {

// A shell screen of the given size with a wide character, and page 0 holding its fold.
struct Scene {
  ShellScreen shell;
  TextScreen page{};
  PageCells copy{};
  Viewport viewport;

  Scene(int columns, int rows, Viewport v, std::string_view output)
      : shell(columns, rows), viewport(v) {
    shell.Write(output);
    shell.FoldTo(copy, v.row, v.column);
    page.cells = copy;
    page.cursorRow = kTextRows;
  }
  void PagePut(int row, int col, uint8_t ch, uint8_t attr) {
    page.cells[size_t(2 * (row * kTextColumns + col))] = ch;
    page.cells[size_t(2 * (row * kTextColumns + col)) + 1] = attr;
  }
};

TEST(ScreenComposerTest, PageShowsOnlyWherePopupDrew) {
  // The shell's cells carry what page 0 cannot: true colour, italic, a euro sign.
  Scene s(100, 30, {2, 10}, "\x1b[3;12H\x1b[3;38;2;1;2;3m\xe2\x82\xac=x\x1b[0m\x1b[5;11Hprompt$ ");
  const TermFrame shell = s.shell.Frame();
  EXPECT_EQ(ComposeScreen(shell, s.page, s.copy, s.viewport, false).cells, shell.cells);

  // The popup writes at PC (row 0, columns 2-3), which is terminal (2, 12-13), and puts back
  // the cell it took at column 3: that one is the shell's again, in full.
  s.PagePut(0, 2, 'A', 0x1F);
  s.PagePut(0, 3, 'B', 0x1F);
  s.PagePut(0, 3, s.copy[2 * 3], s.copy[2 * 3 + 1]);
  // A highlight over the shell's own character changes only the attribute: still the popup's.
  s.PagePut(2, 0, s.copy[2 * 160], 0x70);
  const TermFrame f = ComposeScreen(shell, s.page, s.copy, s.viewport, true);
  EXPECT_EQ(f.at(2, 12), PcCell('A', 0x1F, false, true));
  EXPECT_EQ(f.at(2, 13), shell.at(2, 13));
  EXPECT_EQ(f.at(2, 11), shell.at(2, 11));
  EXPECT_EQ(f.at(2, 11).text, "\xe2\x82\xac");
  EXPECT_TRUE(f.at(2, 11).style.italic);
  EXPECT_EQ(f.at(4, 10), PcCell('p', 0x70, false, true));
  for (int row = 0; row < 30; ++row) {
    for (int col = 0; col < 100; ++col) {
      if ((row == 2 && col == 12) || (row == 4 && col == 10)) continue;
      EXPECT_EQ(f.at(row, col), shell.at(row, col)) << row << "," << col;
    }
  }
}

TEST(ScreenComposerTest, CursorAndCutWideCharacters) {
  // Wide characters at terminal columns 10-11 and 14-15 of row 1; the viewport starts at 11.
  Scene s(90, 26, {0, 11}, "\x1b[2;11H\xe6\xbc\xa2\x1b[2;15H\xe5\xad\x97\x1b[7;20H");
  const TermFrame shell = s.shell.Frame();
  ASSERT_EQ(shell.at(1, 10).width, 2);

  // No popup: the shell's cursor, and a character across the viewport's edge stays whole.
  TermFrame f = ComposeScreen(shell, s.page, s.copy, s.viewport, false);
  EXPECT_TRUE(f.cursorVisible);
  EXPECT_EQ(f.cursorRow, 6);
  EXPECT_EQ(f.cursorColumn, 19);
  EXPECT_EQ(f.at(1, 10), shell.at(1, 10));

  // The popup covers terminal columns 11 and 14: the halves left over are blanks in their style.
  s.PagePut(1, 0, 0xDA, 0x70);
  s.PagePut(1, 3, 0xBF, 0x70);
  s.page.cursorRow = 4;
  s.page.cursorColumn = 5;
  f = ComposeScreen(shell, s.page, s.copy, s.viewport, true);
  EXPECT_EQ(f.at(1, 10).text, "");
  EXPECT_EQ(f.at(1, 10).width, 1);
  EXPECT_EQ(f.at(1, 15).text, "");
  EXPECT_EQ(f.at(1, 15).width, 1);
  EXPECT_EQ(f.at(1, 14), PcCell(0xBF, 0x70, false, true));
  EXPECT_TRUE(f.cursorVisible);
  EXPECT_EQ(f.cursorRow, 4);
  EXPECT_EQ(f.cursorColumn, 16);
  s.page.cursorRow = kTextRows;  // HideCursor
  EXPECT_FALSE(ComposeScreen(shell, s.page, s.copy, s.viewport, true).cursorVisible);
}

TEST(ScreenComposerTest, ViewportLargerThanTheTerminal) {
  Scene s(70, 20, {0, 0}, "hello");
  s.PagePut(24, 79, 'X', 0x4F);  // off the terminal: nothing to show, nothing to break
  s.PagePut(19, 69, 'Y', 0x4F);
  const TermFrame f = ComposeScreen(s.shell.Frame(), s.page, s.copy, s.viewport, true);
  EXPECT_EQ(f.at(19, 69), PcCell('Y', 0x4F, false, true));
  EXPECT_EQ(f.at(0, 0).text, "h");
}

}  // namespace
}  // namespace host
