#include "host/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace host {
namespace {

TextScreen Filled(uint8_t ch, uint8_t attr) {
  TextScreen s;
  for (int i = 0; i < 2000; ++i) {
    s.cells[i * 2] = ch;
    s.cells[i * 2 + 1] = attr;
  }
  s.cursorRow = 25;
  return s;
}

void SetCell(TextScreen& s, int column, int row, uint8_t ch, uint8_t attr) {
  s.cells[(row * 80 + column) * 2] = ch;
  s.cells[(row * 80 + column) * 2 + 1] = attr;
}

// Terminal output split into its printed text and its CSI sequences.
struct Csi {
  std::string params;
  char final;
  size_t at;  // length of the text printed before it
};
struct Parsed {
  std::string text;
  std::vector<Csi> csi;
};
Parsed Parse(const std::string& out) {
  Parsed parsed;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "\x1b[") != 0) {
      parsed.text += out[i];
      continue;
    }
    size_t end = i + 2;
    while (end < out.size() && (out[end] < '@' || out[end] > '~')) ++end;
    parsed.csi.push_back(
        {out.substr(i + 2, end - i - 2), end < out.size() ? out[end] : '\0', parsed.text.size()});
    i = end;
  }
  return parsed;
}

std::string StripControls(const std::string& out) {
  return Parse(out).text;
}

// Every cursor position (1-based row, column) the output jumps to, in order.
std::vector<std::pair<int, int>> Jumps(const std::string& out) {
  std::vector<std::pair<int, int>> jumps;
  for (const Csi& c : Parse(out).csi) {
    const size_t semi = c.params.find(';');
    if (c.final == 'H' && semi != std::string::npos) {
      jumps.emplace_back(std::stoi(c.params.substr(0, semi)), std::stoi(c.params.substr(semi + 1)));
    }
  }
  return jumps;
}

// The SGR parameters in force for the first cell of a full frame (the pen is reset before it)
// and the text printed there.
struct FirstCell {
  std::set<int> sgr;
  std::string text;
};
FirstCell FirstCellOf(const std::string& out) {
  const std::string start = "\x1b[2J\x1b[1;1H";
  size_t p = out.find(start);
  if (p == std::string::npos) return {{-1}, ""};
  p += start.size();
  FirstCell cell;
  if (out.compare(p, 2, "\x1b[") == 0) {
    const size_t m = out.find('m', p);
    std::string params = out.substr(p + 2, m - p - 2) + ";";
    for (size_t q = 0, semi; (semi = params.find(';', q)) != std::string::npos; q = semi + 1) {
      const int v = std::stoi(params.substr(q, semi - q));
      if (v != 0) cell.sgr.insert(v);
    }
    p = m + 1;
  }
  cell.text = out.substr(p, 1);
  return cell;
}

TEST(ScreenRendererTest, FirstFrameDrawsEveryCellInOrderWithoutAutowrap) {
  TextScreen s = Filled(' ', 0x07);
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    s.cells[i * 2] = static_cast<uint8_t>(i);
    s.cells[i * 2 + 1] = static_cast<uint8_t>(i % 7 == 0 ? 0x1E : 0x07);
    expected += Cp437ToUtf8(static_cast<uint8_t>(i));
  }
  ScreenRenderer r;
  const std::string out = r.Render(s);
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << "starts by hiding the cursor";
  EXPECT_NE(out.find("\x1b[?7l"), std::string::npos);
  EXPECT_LT(out.find("\x1b[?7l"), out.find(Cp437ToUtf8(0x01)));
  EXPECT_EQ(StripControls(out), expected);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << "cursor row 25 stays hidden";
}

TEST(ScreenRendererTest, AttributeToSgr) {
  const struct {
    uint8_t attr;
    bool monochrome, blink;
    std::set<int> sgr;
    bool blank;
  } cases[] = {
      // Colour: PC colour order on ANSI, bit 3 picks the bright foreground.
      {0x1E, false, true, {93, 44}, false},
      {0x0C, false, true, {91, 40}, false},
      {0x07, false, true, {37, 40}, false},
      {0x13, false, true, {36, 44}, false},
      {0x4E, false, true, {93, 41}, false},
      {0x60, false, true, {30, 43}, false},
      // Bit 7 blinks, or brightens the background when blinking is off.
      {0x9F, false, true, {5, 97, 44}, false},
      {0x9F, false, false, {97, 104}, false},
      {0xF0, false, false, {30, 107}, false},
      // Monochrome.
      {0x07, true, true, {}, false},
      {0x0F, true, true, {1}, false},
      {0x17, true, true, {}, false},
      {0x87, true, true, {5}, false},
      {0x87, true, false, {}, false},
      {0x01, true, true, {4}, false},
      {0x09, true, true, {1, 4}, false},
      {0x81, true, true, {4, 5}, false},
      {0x11, true, true, {}, false},
      {0x70, true, true, {7}, false},
      {0x78, true, true, {7}, false},
      {0xF0, true, true, {5, 7}, false},
      {0xF8, true, false, {7}, false},
      {0x00, true, true, {}, true},
      {0x08, true, true, {}, true},
      {0x80, true, true, {}, true},
      {0x88, true, false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << int{c.attr} << " mono " << c.monochrome << " blink " << c.blink);
    TextScreen s = Filled('A', c.attr);
    s.monochrome = c.monochrome;
    s.blink = c.blink;
    ScreenRenderer r;
    const FirstCell cell = FirstCellOf(r.Render(s));
    EXPECT_EQ(cell.sgr, c.sgr);
    EXPECT_EQ(cell.text, c.blank ? " " : "A");
  }
}

TEST(ScreenRendererTest, SendsOnlyWhatChanged) {
  TextScreen s = Filled('.', 0x07);
  ScreenRenderer r;
  r.Render(s);
  EXPECT_EQ(r.Render(s), "");

  // One cell: a single jump to it, its glyph, nothing else.
  SetCell(s, 10, 5, 0x03, 0x4F);
  std::string out = r.Render(s);
  EXPECT_EQ(Jumps(out), (std::vector<std::pair<int, int>>{{6, 11}}));
  EXPECT_EQ(StripControls(out), "♥");
  EXPECT_EQ(r.Render(s), "");

  // The bottom-right cell is written like any other.
  SetCell(s, 79, 24, 'Z', 0x07);
  out = r.Render(s);
  EXPECT_EQ(Jumps(out), (std::vector<std::pair<int, int>>{{25, 80}}));
  EXPECT_EQ(StripControls(out), "Z");

  // A run of changed cells needs one jump and one colour change.
  for (int column = 20; column < 30; ++column) SetCell(s, column, 7, 'x', 0x1E);
  out = r.Render(s);
  EXPECT_EQ(Jumps(out).size(), 1u);
  EXPECT_EQ(StripControls(out), "xxxxxxxxxx");
  EXPECT_EQ(std::count(out.begin(), out.end(), 'm'), 1);

  // Changes that do not change the picture: a new character in an invisible monochrome cell.
  s.monochrome = true;
  SetCell(s, 0, 0, ' ', 0x00);
  r.Render(s);
  SetCell(s, 0, 0, 'Q', 0x08);
  EXPECT_EQ(r.Render(s), "");
}

TEST(ScreenRendererTest, CursorAndFlagsAndInvalidate) {
  TextScreen s = Filled('.', 0x07);
  s.cursorColumn = 3;
  s.cursorRow = 7;
  ScreenRenderer r;
  std::string out = r.Render(s);
  EXPECT_TRUE(out.ends_with("\x1b[8;4H\x1b[?25h"));

  // Moving only the cursor writes no cells.
  s.cursorColumn = 79;
  s.cursorRow = 24;
  out = r.Render(s);
  EXPECT_EQ(out, "\x1b[?25l\x1b[25;80H\x1b[?25h");
  s.cursorColumn = 0;
  EXPECT_EQ(r.Render(s), "\x1b[?25l\x1b[25;1H\x1b[?25h");

  s.cursorRow = 25;
  out = r.Render(s);
  EXPECT_EQ(out, "\x1b[?25l");
  s.cursorRow = 40;
  EXPECT_EQ(r.Render(s), "") << "both rows are hidden";

  // Flag changes and Invalidate redraw everything.
  const auto isFull = [](const std::string& o) { return StripControls(o).size() == 2000; };
  s.blink = false;
  EXPECT_TRUE(isFull(r.Render(s)));
  s.monochrome = true;
  EXPECT_TRUE(isFull(r.Render(s)));
  EXPECT_EQ(r.Render(s), "");
  r.Invalidate();
  EXPECT_TRUE(isFull(r.Render(s)));
}

TEST(ScreenRendererTest, TooSmallNoticeFitsAndForcesFullRedraw) {
  ScreenRenderer r;
  const TextScreen s = Filled('.', 0x07);
  for (const auto& [columns, rows] : {std::pair{60, 20}, std::pair{79, 25}, std::pair{12, 1}}) {
    SCOPED_TRACE(testing::Message() << columns << "x" << rows);
    r.Render(s);
    const std::string out = r.TooSmallNotice(columns, rows);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
    const Parsed parsed = Parse(out);
    int lines = 0;
    for (size_t i = 0; i < parsed.csi.size(); ++i) {
      const Csi& c = parsed.csi[i];
      if (c.final != 'H') continue;
      ++lines;
      const size_t textEnd = i + 1 < parsed.csi.size() ? parsed.csi[i + 1].at : parsed.text.size();
      const int width = static_cast<int>(textEnd - c.at);
      const auto [row, column] = Jumps("\x1b[" + c.params + "H").at(0);
      EXPECT_GE(row, 1);
      EXPECT_LE(row, rows);
      EXPECT_GT(width, 0);
      EXPECT_LE(column - 1 + width, columns);
      EXPECT_LE(std::abs((column - 1) - (columns - (column - 1 + width))), 1) << "centred";
    }
    EXPECT_GE(lines, 1);
    EXPECT_EQ(StripControls(r.Render(s)).size(), 2000u);
  }
}

// Renders a sequence of frames into a reference terminal emulator and checks that its screen
// shows exactly the PC's cells, colours and cursor after every frame.
class ReferenceTerminal {
 public:
  ReferenceTerminal() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks cb{};
      cb.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
          static_cast<ReferenceTerminal*>(user)->cursorVisible_ = value->boolean;
        }
        return 1;
      };
      cb.sb_pushline = [](int, const VTermScreenCell*, void* user) {
        ++static_cast<ReferenceTerminal*>(user)->scrolled_;
        return 1;
      };
      return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~ReferenceTerminal() { vterm_free(vt_); }

  void Write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  void Expect(const TextScreen& s) {
    static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    EXPECT_EQ(scrolled_, 0);
    int mismatches = 0;
    for (int row = 0; row < 25 && mismatches < 5; ++row) {
      for (int column = 0; column < 80 && mismatches < 5; ++column) {
        const uint8_t ch = s.cells[(row * 80 + column) * 2];
        const uint8_t attr = s.cells[(row * 80 + column) * 2 + 1];
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);

        std::string_view want = Cp437ToUtf8(ch);
        bool bold = false, underline = false, reverse = false;
        bool blinking = s.blink && (attr & 0x80);
        int fg = -1, bg = -1;
        if (s.monochrome) {
          if ((attr & 0x77) == 0) {
            want = " ";
            blinking = false;
          } else if ((attr & 0x77) == 0x70) {
            reverse = true;
          } else {
            bold = attr & 0x08;
            underline = (attr & 0x77) == 0x01;
          }
        } else {
          fg = kAnsi[attr & 0x0F];
          bg = kAnsi[s.blink ? (attr >> 4) & 7 : attr >> 4];
        }
        const std::string got = Utf8(cell.chars[0] == 0 ? U' ' : cell.chars[0]);
        const auto colour = [](const VTermColor& c) {
          return VTERM_COLOR_IS_INDEXED(&c) ? int{c.indexed.idx} : -1;
        };
        const bool ok = got == want && cell.width == 1 && colour(cell.fg) == fg &&
                        colour(cell.bg) == bg && bool(cell.attrs.bold) == bold &&
                        bool(cell.attrs.underline) == underline &&
                        bool(cell.attrs.reverse) == reverse && bool(cell.attrs.blink) == blinking;
        if (!ok) {
          ++mismatches;
          ADD_FAILURE() << "cell " << column << "," << row << " char " << int{ch} << " attr "
                        << int{attr} << ": got " << got << " fg " << colour(cell.fg) << " bg "
                        << colour(cell.bg) << " b" << cell.attrs.bold << " u"
                        << cell.attrs.underline << " r" << cell.attrs.reverse << " k"
                        << cell.attrs.blink;
        }
      }
    }
    const bool shown = s.cursorRow < 25;
    EXPECT_EQ(cursorVisible_, shown);
    if (shown) {
      VTermPos pos;
      vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
      EXPECT_EQ(pos.row, s.cursorRow);
      EXPECT_EQ(pos.col, s.cursorColumn);
    }
  }

 private:
  static std::string Utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  bool cursorVisible_ = true;
  int scrolled_ = 0;
};

TEST(ScreenRendererTest, ReferenceTerminalShowsEveryFrame) {
  ReferenceTerminal term;
  // Leftovers from before the first frame, filling the screen without scrolling it.
  std::string junk = "\x1b[1;4;7;5;35;42m";
  for (int i = 0; i < 1999; ++i) junk += "#@"[i % 2];
  term.Write(junk);

  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  TextScreen s;
  for (uint8_t& b : s.cells) b = static_cast<uint8_t>(next());
  s.cursorColumn = 0;
  s.cursorRow = 0;

  ScreenRenderer r;
  const struct {
    bool monochrome, blink;
  } modes[] = {{false, true}, {false, false}, {true, true}, {true, false}, {false, true}};
  for (const auto& mode : modes) {
    s.monochrome = mode.monochrome;
    s.blink = mode.blink;
    for (int frame = 0; frame < 40; ++frame) {
      SCOPED_TRACE(testing::Message()
                   << "mono " << mode.monochrome << " blink " << mode.blink << " frame " << frame);
      const int edits = frame % 10 == 0 ? 0 : static_cast<int>(next() % 60);
      for (int e = 0; e < edits; ++e) {
        // Runs of a few cells with shared attributes, like real screen updates.
        const int start = static_cast<int>(next() % 2000), length = 1 + next() % 6;
        const uint8_t attr = static_cast<uint8_t>(next());
        for (int i = start; i < std::min(2000, start + length); ++i) {
          s.cells[i * 2] = static_cast<uint8_t>(next());
          s.cells[i * 2 + 1] = next() % 3 == 0 ? static_cast<uint8_t>(next()) : attr;
        }
      }
      if (frame % 7 == 3) {
        s.cursorRow = static_cast<int>(next() % 27);
        s.cursorColumn = static_cast<int>(next() % 80);
      }
      if (frame == 25) {
        term.Write("\x1b[?7h\x1b[H" + junk);  // the terminal got scribbled on
        r.Invalidate();
      }
      term.Write(r.Render(s));
      term.Expect(s);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace host
