// The help screen: its page of text, its window, the key that ends it and the year's address.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/timeline.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

struct HelpLine {
  int column;
  u8 attribute;
  const char* text;
};

// Rows 0 to 9 of the window's interior, which starts at column 5, row 2: the page as the design
// words it, typed from there rather than from the program.
constexpr HelpLine kHelpLines[] = {
    {14, 0x7E, "KESTRILO HELP SCREEN"},
    {3, 0x70, "KESTRILO can be hidden at any time by pressing"},
    {0, 0x70, "ESC.  This automatically saves your game so you"},
    {0, 0x70, "will be at the same place when you resume using"},
    {0, 0x70, "CTRL-ALT-G.  Pressing F1 cancels the current game"},
    {0, 0x70, "and returns to the main menu."},
    {3, 0x70, "Help for individual games can be found by"},
    {0, 0x70, "printing the file \"KESTRILO.HLP\".  The help infor-"},
    {0, 0x70, "mation is placed in a separate file to reduce the"},
    {0, 0x70, "memory taken by this memory-resident program."},
};

class HelpTest : public ModelFixture {
 protected:
  // The 50 interior cells of a row of the help window.
  std::string Row(int row) const { return Text(5, 2 + row, 50); }
  // A help screen still waiting a virtual minute from now is reported as a failure.
  void Watchdog() {
    AtMs(60000, [] { throw std::runtime_error("the help screen did not end"); });
  }
  // Runs ShowHelp with the key tapped at 200 ms, `look` called at 100 ms.
  ActionCode Show(const std::string& chord, std::function<void()> look = nullptr) {
    if (look) AtMs(100, std::move(look));
    TapIn(200, chord);
    Watchdog();
    const ActionCode result = ShowHelp(*tk);
    timeline = pc::Timeline();
    return result;
  }
};

TEST_F(HelpTest, TheFixedTextsAtTheirRowsAndColumns) {
  FillScreen();
  const std::string before = Page();
  bool looked = false;
  Show("esc", [&] {
    looked = true;
    for (size_t row = 0; row < std::size(kHelpLines); ++row) {
      std::string expected =
          std::string(size_t(kHelpLines[row].column), ' ') + kHelpLines[row].text;
      ASSERT_LE(expected.size(), 50u) << row;
      expected.resize(50, ' ');
      EXPECT_EQ(Row(int(row)), expected) << "row " << row;
      const HelpLine& line = kHelpLines[row];
      for (int col = 0; col < 50; ++col) {
        const bool text = col >= line.column && col < line.column + int(strlen(line.text));
        EXPECT_EQ(Attr(5 + col, 2 + int(row)), text ? line.attribute : 0x70) << col << "," << row;
      }
    }
    // Row 7 character by character: the one line with double quotes of its own, and it fills
    // the interior exactly.
    EXPECT_EQ(Row(7), std::string("printing the file ") + '"' + "KESTRILO.HLP" + '"' + "." + "  " +
                          "The help infor-");
    // The closing note and the contact block start where their rows say and fit; a full stop
    // inside a line is followed by two spaces, as on the rest of the page.
    struct Start {
      int row, column;
    };
    for (const Start s : {Start{10, 3}, Start{11, 0}, Start{12, 0}, Start{13, 0}, Start{14, 12},
                          Start{15, 12}, Start{16, 12}}) {
      const std::string row = Row(s.row);
      EXPECT_EQ(row.substr(0, size_t(s.column)), std::string(size_t(s.column), ' ')) << s.row;
      EXPECT_NE(row[size_t(s.column)], ' ') << s.row;
      for (int col = 0; col < 50; ++col) EXPECT_EQ(Attr(5 + col, 2 + s.row), 0x70);
      const size_t end = row.find_last_not_of(' ');
      for (size_t at = row.find('.'); at < end; at = row.find('.', at + 1)) {
        if (row[at + 1] == ' ') {
          EXPECT_EQ(row.substr(at, 3), ".  ") << s.row << ": " << row;
        }
      }
    }
    // The frame on columns 4 and 55, rows 1 and 19, in 79h; nothing changed around it.
    EXPECT_EQ(Char(4, 1), kFrameTopLeft);
    EXPECT_EQ(Char(55, 1), kFrameTopRight);
    EXPECT_EQ(Char(4, 19), kFrameBottomLeft);
    EXPECT_EQ(Char(55, 19), kFrameBottomRight);
    for (int col = 5; col <= 54; ++col) {
      EXPECT_EQ(Char(col, 1), kFrameHorizontal);
      EXPECT_EQ(Char(col, 19), kFrameHorizontal);
    }
    for (int row = 2; row <= 18; ++row) {
      EXPECT_EQ(Char(4, row), kFrameVertical);
      EXPECT_EQ(Char(55, row), kFrameVertical);
    }
    const std::string now = Page();
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const bool frame = (col == 4 || col == 55) ? row >= 1 && row <= 19
                                                   : (row == 1 || row == 19) && col > 4 && col < 55;
        if (frame) {
          EXPECT_EQ(Attr(col, row), 0x79) << col << "," << row;
        }
        if (col >= 4 && col <= 55 && row >= 1 && row <= 19) continue;
        const size_t at = size_t(row * 160 + col * 2);
        EXPECT_EQ(now.substr(at, 2), before.substr(at, 2)) << col << "," << row;
      }
    }
  });
  EXPECT_TRUE(looked);
  EXPECT_EQ(Page(), before);
}

TEST_F(HelpTest, EscHidesAndEveryOtherKeyGoesBackToTheMenu) {
  struct Case {
    const char* chord;
    ActionCode result;
    int leftWaiting;  // the scan code of an extended key stays for the menu; -1 none
  };
  constexpr Case kCases[] = {
      {"esc", kHidePopup, -1},      {"enter", kBackToMenu, -1}, {"a", kBackToMenu, -1},
      {"shift+q", kBackToMenu, -1}, {"f1", kBackToMenu, 0x3B},  {"up", kBackToMenu, 0x48},
  };
  FillScreen();
  const std::string before = Page();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chord);
    EXPECT_EQ(Show(c.chord), c.result);
    EXPECT_EQ(Page(), before);
    if (c.leftWaiting >= 0) {
      ASSERT_TRUE(tk->KeyPressed());
      EXPECT_EQ(ByteOf(tk->GetKey()), c.leftWaiting);
    }
    EXPECT_FALSE(tk->KeyPressed());
  }
}

TEST_F(HelpTest, TheYear1990ShowsTheFirstAddressAndOtherYearsTheSecond) {
  auto addressIn = [this](int year) {
    Boot({.year = year});
    std::vector<std::string> rows;
    Show("esc", [&] { rows = {Row(15), Row(16)}; });
    return rows;
  };
  const auto in1990 = addressIn(1990);
  const auto in1989 = addressIn(1989);
  const auto in1991 = addressIn(1991);
  ASSERT_EQ(in1990.size(), 2u);
  EXPECT_NE(in1990, in1989);
  EXPECT_EQ(in1989, in1991);
  EXPECT_EQ(addressIn(2024), in1991);
}

TEST_F(HelpTest, InMode7TheWholeWindowIs70h) {
  Boot({.videoMode = 7});
  FillScreen();
  const std::string before = Page();
  int cells = 0;
  Show("esc", [&] {
    for (int row = 1; row <= 19; ++row) {
      for (int col = 4; col <= 55; ++col) {
        EXPECT_EQ(Attr(col, row), 0x70) << col << "," << row;
        ++cells;
      }
    }
    EXPECT_EQ(Text(19, 2, 20), "KESTRILO HELP SCREEN");
  });
  EXPECT_EQ(cells, 988);
  EXPECT_EQ(Page(), before);
}

// Watches the screen at every bus point and notes each change of what it shows.
class ScreenWatch : public pc::EventSource {
 public:
  ScreenWatch(pc::Timeline& timeline, std::function<char()> look)
      : timeline_(timeline), look_(std::move(look)) {}
  int64_t NextEventNs() override { return timeline_.NextEventNs(); }
  void RunDue(int64_t nowNs) override {
    const char now = look_();
    if (seen.empty() || seen.back() != now) seen += now;
    timeline_.RunDue(nowNs);
  }
  std::string seen;

 private:
  pc::Timeline& timeline_;
  std::function<char()> look_;
};

TEST_F(HelpTest, UpInTheHelpScreenShowsTheMenuAndAtOnceTheHelpAgain) {
  FillScreen();
  const std::string before = Page();
  ScreenWatch watch(timeline, [this] {
    if (Text(19, 2, 20) == "KESTRILO HELP SCREEN") return 'H';
    if (Text(10, 3, 8) == "KESTRILO" && Attr(10, 3) == 0x7E) return 'M';
    return '-';
  });
  pc->SetEventSource(&watch);
  shell.activity = kActivityHelp;
  shell.actionCode = kHidePopup;
  MarkGameHeld(shell);  // the menu pass clears it
  GameTable games;
  bool helpAgain = false;
  TapIn(100, "up");  // scan code 48h, read by the menu as 'H'
  AtMs(110, [&] { helpAgain = Text(19, 2, 20) == "KESTRILO HELP SCREEN"; });
  TapIn(200, "esc");
  Watchdog();
  RunPopup(*tk, shell, games);
  // The help window closes and opens again; the menu between them needs no key, so it reads
  // the waiting scan code without a bus point and is never seen by the watch.
  EXPECT_EQ(watch.seen, "-H-H-");
  EXPECT_FALSE(shell.GameInProgress.held());
  EXPECT_TRUE(helpAgain);
  EXPECT_EQ(shell.activity, kActivityHelp);
  EXPECT_EQ(Page(), before);
  EXPECT_FALSE(tk->KeyPressed());
}

}  // namespace
}  // namespace kestrilo
