#include "host/screen_passage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/child_screen.h"
#include "host/screen_renderer.h"

namespace host {
namespace {

using Lines = std::vector<std::vector<TermCell>>;

class Random {
 public:
  explicit Random(uint32_t seed) : seed_(seed) {}
  uint32_t Below(uint32_t n) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return (seed_ >> 8) % n;
  }

 private:
  uint32_t seed_;
};

// A terminal that plays the user's: it takes bytes and keeps what scrolls off its top.
struct Terminal {
  ChildScreen screen;
  Lines scrollback;
  Terminal(int columns, int rows) : screen(columns, rows) { screen.TakePushedLines(); }
  void Write(std::string_view bytes) {
    screen.Write(bytes);
    if (screen.TakeScrollbackErased()) scrollback.clear();
    for (auto& line : screen.TakePushedLines()) scrollback.push_back(std::move(line));
  }
};

// The host's side of the shell's output, as the session wires it: the shell's emulator lets
// floods go round it, and the renderer draws frames, both into the user's terminal.
struct Host {
  int columns, rows;
  ChildScreen child;
  ScreenRenderer renderer;
  Terminal terminal;
  int passages = 0;
  Host(int c, int r) : columns(c), rows(r), child(c, r), terminal(c, r) {}

  void Output(std::string_view bytes) {
    child.WriteAround(bytes,
                      [this](std::string_view pen, std::string_view through, bool showScreenFirst) {
                        if (showScreenFirst) Draw();
                        ++passages;
                        terminal.Write(renderer.Passage(pen, through));
                      });
  }
  void Draw() {
    child.CatchUp();
    if (auto shown = child.TakeCaughtUpFrame()) renderer.Adopt(*shown);
    std::string out = child.TakeScrollbackErased() ? "\x1b[3J" : "";
    out += renderer.PushLines(child.TakePushedLines(), columns, rows);
    out += renderer.Render(child.Frame());
    terminal.Write(out);
  }
};

std::string Text(const std::vector<TermCell>& line) {
  std::string text;
  for (const TermCell& cell : line) text += cell.text.empty() ? " " : cell.text;
  return text;
}

// The screen and scrollback of the host's terminal match those of a terminal that got the
// shell's output straight.
void ExpectSame(Terminal& hosted, Terminal& direct) {
  ASSERT_EQ(hosted.scrollback.size(), direct.scrollback.size());
  for (size_t i = 0; i < direct.scrollback.size(); ++i) {
    ASSERT_TRUE(hosted.scrollback[i] == direct.scrollback[i])
        << "scrollback line " << i << ": \"" << Text(hosted.scrollback[i]) << "\" against \""
        << Text(direct.scrollback[i]) << "\"";
  }
  const TermFrame got = hosted.screen.Frame(), want = direct.screen.Frame();
  for (int row = 0; row < want.rows; ++row) {
    for (int col = 0; col < want.columns; ++col) {
      ASSERT_TRUE(got.at(row, col) == want.at(row, col))
          << "row " << row << " col " << col << ": '" << got.at(row, col).text << "' against '"
          << want.at(row, col).text << "'";
    }
  }
  EXPECT_EQ(got.cursorRow, want.cursorRow);
  EXPECT_EQ(got.cursorColumn, want.cursorColumn);
}

// A shell's output of `lines` lines from a kind of flood.
enum class Flood { kColoured, kPenKept, kOnePen, kLoose, kBroken, kModes, kBareLineFeeds };

std::string MakeFlood(Flood kind, int lines, int columns, Random& rnd) {
  static const std::vector<std::string> kWords = {"alpha", "beta", "gamma", "Ärger", "déjà",
                                                  "x",     "",     "12345", "a-b-c", "~!@#"};
  std::string out = kind == Flood::kOnePen ? "\x1b[1;4;33;44m" : "", modeOff;
  int modeLines = 0;
  for (int n = 0; n < lines; ++n) {
    // Lines up to two and a half screens wide, some exactly one.
    const int length = rnd.Below(8) == 0 ? columns : int(rnd.Below(uint32_t(columns * 5 / 2)));
    std::string line;
    int shown = 0;
    const bool loose = kind == Flood::kLoose && rnd.Below(40) == 0;
    while (shown < length) {
      if (kind != Flood::kBareLineFeeds && kind != Flood::kOnePen && rnd.Below(4) == 0) {
        static const std::vector<std::string> kReset = {"\x1b[0m", "\x1b[m", "\x1b[0;1;32m",
                                                        "\x1b[00m"};
        static const std::vector<std::string> kSet = {
            "\x1b[31m",       "\x1b[1m",           "\x1b[44m",    "\x1b[7m",     "\x1b[4;93m",
            "\x1b[38;5;208m", "\x1b[48;2;9;80;7m", "\x1b[39;49m", "\x1b[22;27m", "\x1b[38:5:33m"};
        const bool reset = kind == Flood::kColoured && rnd.Below(3) == 0;
        line += reset ? kReset[rnd.Below(uint32_t(kReset.size()))]
                      : kSet[rnd.Below(uint32_t(kSet.size()))];
      }
      if (loose && rnd.Below(3) == 0) {
        static const std::vector<std::string> kLoose = {"\t", "漢字", "e\xcc\x81", "\b", "€"};
        line += kLoose[rnd.Below(uint32_t(kLoose.size()))];
        shown += 2;
        continue;
      }
      const std::string& word = kWords[rnd.Below(uint32_t(kWords.size()))];
      line += word + " ";
      shown += int(word.size()) + 1;
    }
    if (kind == Flood::kBroken && rnd.Below(60) == 0) {
      static const std::vector<std::string> kBreaks = {
          "\x1b[A\x1b[K", "\a", "\x1b]2;title\x07", "\x1b[5;10H", "\x1b[2J", "\x1b[3J", "\x1bM"};
      line += kBreaks[rnd.Below(uint32_t(kBreaks.size()))];
    }
    if (kind == Flood::kModes) {
      // A mode that makes the screen other than plain, and some lines later its way back.
      static const std::vector<std::pair<std::string, std::string>> kModes = {
          {"\x1b(0", "\x1b(B"},
          {"\x1b)0\x0e", "\x0f"},
          {"\x1b[4h", "\x1b[4l"},
          {"\x1b[4h", "\x1b[!p\x1b[4l"},
          {"\x1b[5;20r", "\x1b[r"},
          {"\x1b[?1049h", "\x1b[?1049l"},
          {"\x1b[?7l", "\x1b[?7h"},
          {"\x1b[20h", "\x1b[20l"},
          {"\x1bH",
           "\x1b"
           "c"},
          {"\x1b[3g",
           "\x1b"
           "c"},
          {"\x1b[?6h", "\x1b[?6l"},
          {"\x1b"
           "7\x1b(0",
           "\x1b"
           "8\x1b(B"},
          {"\x1b[3g",
           "\x1b[!p\x1b"
           "c"}};
      if (modeOff.empty() && rnd.Below(60) == 0) {
        const auto& mode = kModes[rnd.Below(uint32_t(kModes.size()))];
        line += mode.first;
        modeOff = mode.second;
        modeLines = 1 + int(rnd.Below(30));
      } else if (!modeOff.empty() && --modeLines == 0) {
        line += std::exchange(modeOff, {});
      }
    }
    out += line + (kind == Flood::kBareLineFeeds ? "\n" : "\r\n");
  }
  return out;
}

TEST(ScreenPassageTest, FloodsLandInTheTerminalAsTheyWouldWithoutTheHost) {
  struct Case {
    const char* name;
    Flood kind;
    bool passes;  // some of it goes round the emulator
  };
  const Case kCases[] = {
      {"coloured, with resets", Flood::kColoured, true},
      {"colours changed, never reset", Flood::kPenKept, true},
      {"one pen over all the lines", Flood::kOnePen, true},
      {"tabs, wide and combining characters", Flood::kLoose, true},
      {"moves, erases, bells and titles among the lines", Flood::kBroken, true},
      {"modes and character sets changing", Flood::kModes, true},
      {"line feeds without carriage returns", Flood::kBareLineFeeds, false},
  };
  for (const Case& c : kCases) {
    int passages = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      const int columns = seed % 2 ? 80 : 37, rows = seed % 3 ? 25 : 7;
      Random rnd(seed);
      // Fewer lines than the emulator keeps between two frames, where none go round it.
      const std::string flood = MakeFlood(c.kind, 700, columns, rnd);
      Host host(columns, rows);
      Terminal direct(columns, rows);
      host.Output("$ cat file\r\n");
      direct.Write("$ cat file\r\n");
      host.Draw();
      // In pieces of any size, cut anywhere, with frames now and then.
      for (size_t at = 0; at < flood.size();) {
        const size_t length = 1 + rnd.Below(rnd.Below(4) == 0 ? 200 : 20000);
        const std::string piece = flood.substr(at, length);
        at += piece.size();
        host.Output(piece);
        direct.Write(piece);
        if (rnd.Below(6) == 0) host.Draw();
      }
      host.Output("$ ");
      direct.Write("$ ");
      host.Draw();
      ExpectSame(host.terminal, direct);
      // The host's own copy of the shell's screen is right too: page 0 and later frames
      // come from it.
      Terminal copy(columns, rows);
      copy.Write(ScreenRenderer().Render(host.child.Frame()));
      copy.scrollback = direct.scrollback;
      ExpectSame(copy, direct);
      passages += host.passages;
    }
    EXPECT_EQ(passages > 0, c.passes) << c.name;
  }
}

// The emulator rebuilds a screenful of the lines above its screen when it catches up, so that
// a terminal that grows taller by that much pulls the same lines back down as the user's
// terminal does; growing further adds blank rows at the bottom.
TEST(ScreenPassageTest, AScreenThatGrowsAfterAFloodGetsTheLinesAboveIt) {
  Random rnd(7);
  const std::string flood = MakeFlood(Flood::kColoured, 300, 80, rnd);
  Host host(80, 25);
  Terminal direct(80, 25);
  host.Output(flood);
  direct.Write(flood);
  ASSERT_GT(host.passages, 0);
  host.child.Resize(80, 75);
  direct.screen.Resize(80, 75);
  const TermFrame got = host.child.Frame(), want = direct.screen.Frame();
  for (int row = 0; row < 50; ++row) {
    for (int col = 0; col < 80; ++col)
      ASSERT_TRUE(got.at(row, col) == want.at(row + 25, col)) << row << "," << col;
  }
  for (int row = 50; row < 75; ++row) {
    for (int col = 0; col < 80; ++col) ASSERT_EQ(got.at(row, col).text, "") << row;
  }
}

// Output shown before a flood that goes round the emulator: the flood starts from it.
TEST(ScreenPassageTest, AFloodStartsFromTheScreenAsItWas) {
  struct Case {
    const char* name;
    std::string before, flood;
  };
  std::string lines;
  for (int n = 0; n < 40; ++n) lines += "line " + std::to_string(n) + "\r\n";
  const Case kCases[] = {
      // The shell's screen is about to wrap where the terminal is not: no passage from there.
      {"at the right edge", std::string(20, 'x'), lines},
      // The pen in use carries into the passage, which changes only its colour.
      {"a pen set before", "\x1b[4m", "\x1b[31m" + lines},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Host host(20, 5);
    Terminal direct(20, 5);
    host.Output(c.before);
    direct.Write(c.before);
    host.Draw();
    host.Output(c.flood);
    direct.Write(c.flood);
    host.Draw();
    ExpectSame(host.terminal, direct);
    Terminal copy(20, 5);
    copy.Write(ScreenRenderer().Render(host.child.Frame()));
    copy.scrollback = direct.scrollback;
    ExpectSame(copy, direct);
  }
}

TEST(ScreenPassageTest, OnlyAPlainScreenLetsOutputRoundTheEmulator) {
  struct Case {
    const char* output;
    bool plain;
  };
  const Case kCases[] = {
      {"", true},
      {"\x1b[4h", false},
      {"\x1b[4h\x1b[4l", true},
      {"\x1b[20h", false},
      {"\x1b[?6h", false},
      {"\x1b[?7l", false},
      {"\x1b[?7l\x1b[?7h", true},
      {"\x1b[?69h", false},
      {"\x1b[2;10r", false},
      {"\x1b[1;25r", true},
      {"\x1b[2;10r\x1b[r", true},
      {"\x1bH", false},
      {"\x1b[3g", false},
      {"\x1b(0", false},
      {"\x1b(0\x1b(B", true},
      {"\x1b)0", true},
      {"\x1b)0\x0e", false},
      {"\x1b)0\x0e\x0f", true},
      {"\x1b(0\x1b"
       "c",
       true},
      {"\x1b[4h\x1b[!p", false},  // the emulator knows no soft reset
      {"\x1b(0\x1b"
       "7\x1b(B\x1b"
       "8",
       true},
      {"\x1b"
       "7\x1b(0\x1b"
       "8",
       false},
      {"\x1b[?1;6r", false},
      {"\x1b]0;(0\x07\x1b[?25l\x1b[H\x1b[2J", true},
  };
  for (const Case& c : kCases) {
    PlainModes modes;
    modes.Observe(c.output);
    EXPECT_EQ(modes.plain(25), c.plain) << testing::PrintToString(std::string(c.output));
  }
}

TEST(ScreenPassageTest, APassageEndsAtTheFirstByteATerminalMightShowOtherwise) {
  const auto numbered = [](int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += "line " + std::to_string(n) + "\r\n";
    return text;
  };
  const std::string lines = numbered(60);
  const auto through = [](std::string_view text) {
    const auto found = FindPassage(text, 10, 9, 0);
    return found ? int(found->through) : -1;
  };
  EXPECT_EQ(through(lines), int(lines.size()));
  EXPECT_EQ(through(lines + "tail"), int(lines.size() + 4));
  EXPECT_EQ(through(lines + "\x1b[A" + lines), int(lines.size()));
  EXPECT_EQ(through(lines + "\a"), int(lines.size()));
  EXPECT_EQ(through(numbered(19)), -1);  // not enough lines
  EXPECT_EQ(through(numbered(20)), int(numbered(20).size()));
  // Characters a terminal may draw wider or narrower than the emulator end it.
  EXPECT_EQ(through(lines + "x\u6f22y"), int(lines.size()) + 1);
  EXPECT_EQ(through(lines + "x\u00e9y"), int(lines.size()) + 4);
  EXPECT_EQ(through(std::string(lines.size(), 'x') + "\n"), -1);  // no carriage returns

  // A tab may scroll off but not be among the lines the emulator is fed.
  const auto tabbed = FindPassage("a\tb\r\n" + lines + "c\td", 10, 9, 0);
  ASSERT_TRUE(tabbed);
  EXPECT_EQ(tabbed->through, 5 + lines.size() + 1);
  EXPECT_GT(tabbed->feedFrom, 5u);

  // The pen: the colour changes before the fed lines, from the last reset on.
  const std::string coloured = "\x1b[31ma\x1b[0;4mb\x1b[44mc\r\n" + lines;
  const auto pen = FindPassage(coloured, 10, 9, 0);
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->pen, "\x1b[0;4m\x1b[44m");
  EXPECT_FALSE(FindPassage(lines, 10, 9, lines.size()));  // nothing new
}

}  // namespace
}  // namespace host
