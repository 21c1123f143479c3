#include "host/screen_renderer.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "host/cp437.h"

namespace host {
namespace {

constexpr int kCells = kTextColumns * kTextRows;

// What the terminal is asked to show for one cell.
struct Style {
  int fg = -1, bg = -1;  // ANSI colour 0-15; -1 is the terminal's default
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Style&) const = default;
};

struct Cell {
  uint8_t ch = ' ';
  Style style;
  bool operator==(const Cell&) const = default;
};

// PC colours are ordered blue, green, red from bit 0; ANSI has red in bit 0 and blue in bit 2.
constexpr int AnsiColour(int pc) {
  return (pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

Cell Resolve(const TextScreen& screen, int index) {
  Cell cell;
  const uint8_t ch = screen.cells[index * 2];
  const uint8_t attr = screen.cells[index * 2 + 1];
  cell.ch = (ch == 0x00 || ch == 0xFF) ? ' ' : ch;  // all three blanks compare equal
  const bool blinking = screen.blink && (attr & 0x80) != 0;

  if (screen.monochrome) {
    switch (attr & 0x77) {
      case 0x00:  // invisible, whatever the character
        return Cell{};
      case 0x70:  // reverse video; the intensity bit only dims the dark foreground
        cell.style.reverse = true;
        cell.style.blink = blinking;
        return cell;
      case 0x01:  // foreground 1 on black underlines
        cell.style.underline = true;
        break;
      default:
        break;
    }
    cell.style.bold = (attr & 0x08) != 0;
    cell.style.blink = blinking;
    return cell;
  }

  cell.style.fg = AnsiColour(attr & 0x0F);
  cell.style.bg = AnsiColour(screen.blink ? (attr >> 4) & 0x07 : attr >> 4);
  cell.style.blink = blinking;
  return cell;
}

bool CursorShown(const TextScreen& s) {
  return s.cursorRow >= 0 && s.cursorRow < kTextRows && s.cursorColumn >= 0 &&
         s.cursorColumn < kTextColumns;
}

void AppendInt(std::string& out, int v) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) out += buf[--n];
}

void AppendParam(std::string& out, int v) {
  if (!out.empty()) out += ';';
  AppendInt(out, v);
}

// SGR parameters that turn `from` into `to`.
std::string SgrDelta(const Style& from, const Style& to) {
  std::string p;
  if (from.bold != to.bold) AppendParam(p, to.bold ? 1 : 22);
  if (from.underline != to.underline) AppendParam(p, to.underline ? 4 : 24);
  if (from.blink != to.blink) AppendParam(p, to.blink ? 5 : 25);
  if (from.reverse != to.reverse) AppendParam(p, to.reverse ? 7 : 27);
  if (from.fg != to.fg) AppendParam(p, to.fg < 0 ? 39 : to.fg < 8 ? 30 + to.fg : 82 + to.fg);
  if (from.bg != to.bg) AppendParam(p, to.bg < 0 ? 49 : to.bg < 8 ? 40 + to.bg : 92 + to.bg);
  return p;
}

void AppendCup(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendInt(out, row + 1);
  out += ';';
  AppendInt(out, column + 1);
  out += 'H';
}

int CupLength(int row, int column) {
  return 4 + (row + 1 >= 10 ? 2 : 1) + (column + 1 >= 10 ? 2 : 1);
}

// Writes cells while tracking the terminal's pen and cursor, so only real changes cost bytes.
class FrameWriter {
 public:
  explicit FrameWriter(std::string& out) : out_(out) {}

  void ResetStyle() {
    out_ += "\x1b[0m";
    style_ = Style{};
  }

  bool StyleIs(const Style& s) const { return style_ && *style_ == s; }
  bool At(int row, int column) const { return row_ == row && column_ == column; }
  bool OnRowBefore(int row, int column) const { return row_ == row && column_ < column; }
  int column() const { return column_; }

  void MoveTo(int row, int column) {
    if (At(row, column)) return;
    AppendCup(out_, row, column);
    row_ = row;
    column_ = column;
  }

  void Put(const Cell& cell) {
    if (!StyleIs(cell.style)) {
      std::string params = "0";
      const std::string reset = SgrDelta(Style{}, cell.style);
      if (!reset.empty()) params += ";" + reset;
      if (style_) {
        const std::string delta = SgrDelta(*style_, cell.style);
        if (delta.size() <= params.size()) params = delta;
      }
      out_ += "\x1b[";
      out_ += params;
      out_ += 'm';
      style_ = cell.style;
    }
    out_ += Cp437ToUtf8(cell.ch);
    // With autowrap off the cursor sticks at the last column; let the next write position itself.
    if (++column_ >= kTextColumns) row_ = -1;
  }

 private:
  std::string& out_;
  std::optional<Style> style_;
  int row_ = -1, column_ = -1;
};

}  // namespace

std::string ScreenRenderer::Render(const TextScreen& screen) {
  const bool full = !valid_ || screen.monochrome != last_.monochrome || screen.blink != last_.blink;
  // The common case, nothing new at all, costs one comparison of the bytes.
  if (!full && screen.cells == last_.cells && screen.cursorRow == last_.cursorRow &&
      screen.cursorColumn == last_.cursorColumn) {
    return {};
  }

  std::array<Cell, kCells> next;
  std::array<bool, kCells> changed;
  bool anyChanged = full;
  for (int i = 0; i < kCells; ++i) {
    next[i] = Resolve(screen, i);
    changed[i] = full || next[i] != Resolve(last_, i);
    anyChanged = anyChanged || changed[i];
  }
  const bool cursorShown = CursorShown(screen);
  const bool cursorSame = cursorShown == CursorShown(last_) &&
                          (!cursorShown || (screen.cursorRow == last_.cursorRow &&
                                            screen.cursorColumn == last_.cursorColumn));
  last_ = screen;
  valid_ = true;
  if (!anyChanged && cursorSame) return {};

  std::string out = "\x1b[?25l";
  FrameWriter writer(out);
  if (full) {
    out += "\x1b[?7l";  // no autowrap: the bottom-right cell must not scroll
    writer.ResetStyle();
    out += "\x1b[2J";
  }

  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const int index = row * kTextColumns + column;
      if (!changed[index]) continue;
      if (writer.OnRowBefore(row, column)) {
        // Rewriting a short run of unchanged cells in the current style beats a jump.
        int bytes = 0;
        bool sameStyle = true;
        for (int c = writer.column(); c < column && sameStyle; ++c) {
          const Cell& gap = next[row * kTextColumns + c];
          sameStyle = writer.StyleIs(gap.style);
          bytes += static_cast<int>(Cp437ToUtf8(gap.ch).size());
        }
        if (sameStyle && bytes < CupLength(row, column)) {
          while (!writer.At(row, column)) writer.Put(next[row * kTextColumns + writer.column()]);
        }
      }
      writer.MoveTo(row, column);
      writer.Put(next[index]);
    }
  }

  if (cursorShown) {
    writer.MoveTo(screen.cursorRow, screen.cursorColumn);
    out += "\x1b[?25h";
  }
  return out;
}

std::string ScreenRenderer::TooSmallNotice(int columns, int rows) {
  Invalidate();
  std::string out = "\x1b[?25l\x1b[0m\x1b[2J";
  if (columns <= 0 || rows <= 0) return out;

  std::string size;
  AppendInt(size, columns);
  size += 'x';
  AppendInt(size, rows);
  const std::string lines[] = {"KESTRILO needs an 80x25 terminal", "(this one is " + size + ")"};
  const int count = std::min(rows, 2);
  const int top = (rows - count) / 2;
  for (int i = 0; i < count; ++i) {
    const std::string text = lines[i].substr(0, static_cast<size_t>(columns));
    AppendCup(out, top + i, (columns - static_cast<int>(text.size())) / 2);
    out += text;
  }
  return out;
}

}  // namespace host
