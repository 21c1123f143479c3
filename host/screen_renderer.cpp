#include "host/screen_renderer.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "host/cp437.h"

namespace host {
namespace {

// PC colours are ordered blue, green, red from bit 0; ANSI has red in bit 0 and blue in bit 2.
constexpr uint8_t AnsiColour(int pc) {
  return uint8_t((pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2));
}

void AppendCup(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendDecimal(out, row + 1);
  out += ';';
  AppendDecimal(out, column + 1);
  out += 'H';
}

// Text whose width terminals may count differently from the emulator: after it, the cursor is
// placed anew rather than trusted.
bool WidthUncertain(const TermCell& cell) {
  if (cell.width != 1) return true;
  for (char c : cell.text) {
    // A lead byte of U+1100 or above: three-byte sequences from E1h 84h on, and four-byte ones.
    if (uint8_t(c) >= 0xE1) return true;
  }
  return false;
}

// Writes cells while tracking the terminal's pen and cursor, so only real changes cost bytes.
class CellWriter {
 public:
  CellWriter(std::string& out, int columns) : out_(out), columns_(columns) {}

  bool At(int row, int column) const { return row_ == row && column_ == column; }
  bool StyleIs(const CellStyle& s) const { return style_ && *style_ == s; }
  int row() const { return row_; }
  int column() const { return column_; }

  void MoveTo(int row, int column) {
    if (At(row, column)) return;
    AppendCup(out_, row, column);
    row_ = row;
    column_ = column;
  }
  void ResetStyle() {
    out_ += "\x1b[0m";
    style_ = CellStyle{};
  }
  void Put(const TermCell& cell) {
    if (!StyleIs(cell.style)) {
      out_ += Sgr(cell.style);
      style_ = cell.style;
    }
    out_ += cell.text.empty() ? std::string_view(" ") : std::string_view(cell.text);
    column_ += cell.width == 2 ? 2 : 1;
    // With autowrap off the cursor sticks at the last column; let the next write place itself.
    if (column_ >= columns_ || WidthUncertain(cell)) row_ = -1;
  }
  // The cursor is somewhere unknown (after a line feed, say, it is known again by MoveTo).
  void Lose() { row_ = -1; }
  void Set(int row, int column) { row_ = row, column_ = column; }

 private:
  std::string& out_;
  int columns_;
  std::optional<CellStyle> style_;
  int row_ = -1, column_ = -1;
};

// Writes the cells of one row that `dirty` marks, jumping over the others, or rewriting a short
// run of plain unchanged cells when that is shorter than a jump.
void WriteRow(CellWriter& writer, const TermFrame& frame, int row, std::vector<bool>& dirty) {
  const int columns = frame.columns;
  // A double-width character is written whole: either half changed means both are written.
  for (int c = 0; c < columns; ++c) {
    if (!dirty[size_t(c)]) continue;
    const TermCell& cell = frame.at(row, c);
    if (cell.width == 0 && c > 0) dirty[size_t(c - 1)] = true;
    if (cell.width == 2 && c + 1 < columns) dirty[size_t(c + 1)] = true;
  }
  for (int c = 0; c < columns; ++c) {
    if (!dirty[size_t(c)]) continue;
    const TermCell& cell = frame.at(row, c);
    if (cell.width == 0) continue;  // written with its left half
    if (writer.row() == row && writer.column() < c && c - writer.column() <= 4) {
      bool plain = true;
      for (int g = writer.column(); g < c && plain; ++g) {
        const TermCell& gap = frame.at(row, g);
        plain = gap.width == 1 && gap.text.size() <= 1 && writer.StyleIs(gap.style);
      }
      if (plain) {
        while (writer.column() < c) writer.Put(frame.at(row, writer.column()));
      }
    }
    writer.MoveTo(row, c);
    writer.Put(cell);
  }
}

bool CursorShown(const TermFrame& f) {
  return f.cursorVisible && f.cursorRow >= 0 && f.cursorRow < f.rows && f.cursorColumn >= 0 &&
         f.cursorColumn < f.columns;
}

}  // namespace

TermCell PcCell(uint8_t ch, uint8_t attr, bool monochrome, bool blink) {
  TermCell cell;
  if (ch != 0x00 && ch != 0xFF && ch != ' ') cell.text = std::string(Cp437ToUtf8(ch));
  CellStyle& s = cell.style;
  const bool blinking = blink && (attr & 0x80) != 0;
  if (monochrome) {
    switch (attr & 0x77) {
      case 0x00:  // invisible, whatever the character
        return TermCell{};
      case 0x70:  // reverse video; the intensity bit only dims the dark foreground
        s.reverse = true;
        s.blink = blinking;
        return cell;
      case 0x01:  // foreground 1 on black underlines
        s.underline = 1;
        break;
      default:
        break;
    }
    s.bold = (attr & 0x08) != 0;
    s.blink = blinking;
    return cell;
  }
  s.fg = Colour::Indexed(AnsiColour(attr & 0x0F));
  s.bg = Colour::Indexed(AnsiColour(blink ? (attr >> 4) & 0x07 : attr >> 4));
  s.blink = blinking;
  return cell;
}

std::string ScreenRenderer::Render(const TermFrame& frame) {
  const bool full = !valid_ || frame.columns != last_.columns || frame.rows != last_.rows;
  const bool cursorSame = !full && CursorShown(frame) == CursorShown(last_) &&
                          (!CursorShown(frame) || (frame.cursorRow == last_.cursorRow &&
                                                   frame.cursorColumn == last_.cursorColumn));
  // Rows read from the same reading are the same; others are compared.
  std::vector<bool> rowChanged(size_t(frame.rows), true);
  bool cellsSame = !full;
  if (!full) {
    last_.rowStamps.resize(size_t(frame.rows));
    for (int row = 0; row < frame.rows; ++row) {
      const auto from = frame.cells.begin() + std::ptrdiff_t(row) * frame.columns;
      const bool same = (frame.stamp(row) != 0 && frame.stamp(row) == last_.stamp(row)) ||
                        std::equal(from, from + frame.columns,
                                   last_.cells.begin() + std::ptrdiff_t(row) * frame.columns);
      rowChanged[size_t(row)] = !same;
      cellsSame = cellsSame && same;
      if (same) last_.rowStamps[size_t(row)] = frame.stamp(row);
    }
  }
  if (cellsSame && cursorSame) return {};

  std::string out;
  CellWriter writer(out, frame.columns);
  bool hidden = false;
  if (!cellsSame) {
    out += "\x1b[?25l";
    hidden = true;
    if (full) {
      out += "\x1b[?7l";  // no autowrap: the bottom-right cell must not scroll
      writer.ResetStyle();
    }
    std::vector<bool> dirty(static_cast<size_t>(frame.columns), false);
    for (int row = 0; row < frame.rows; ++row) {
      if (!rowChanged[size_t(row)]) continue;
      for (int c = 0; c < frame.columns; ++c)
        dirty[size_t(c)] = full || frame.at(row, c) != last_.at(row, c);
      WriteRow(writer, frame, row, dirty);
      if (!full) {
        const auto from = frame.cells.begin() + std::ptrdiff_t(row) * frame.columns;
        std::copy(from, from + frame.columns,
                  last_.cells.begin() + std::ptrdiff_t(row) * frame.columns);
        last_.rowStamps[size_t(row)] = frame.stamp(row);
      }
    }
  }
  if (CursorShown(frame)) {
    writer.MoveTo(frame.cursorRow, frame.cursorColumn);
    if (hidden || full || !CursorShown(last_)) out += "\x1b[?25h";
  } else if (!hidden && CursorShown(last_)) {
    out += "\x1b[?25l";
  }
  // Only the rows that changed were copied above, unless the frame is new.
  if (full) {
    last_ = frame;
  } else {
    last_.cursorRow = frame.cursorRow;
    last_.cursorColumn = frame.cursorColumn;
    last_.cursorVisible = frame.cursorVisible;
  }
  valid_ = true;
  return out;
}

void ScreenRenderer::Assume(const TermFrame& frame) {
  last_ = frame;
  last_.rowStamps.clear();  // compared cell by cell: the frame drawn next may share readings
  valid_ = true;
}

std::string ScreenRenderer::Notice(int columns, int rows, const std::vector<std::string>& lines) {
  Invalidate();
  std::string out = "\x1b[?25l\x1b[0m";
  for (int row = 0; row < rows; ++row) {
    AppendCup(out, row, 0);
    out += "\x1b[2K";
  }
  if (columns <= 0 || rows <= 0) return out;
  const int count = std::min(rows, int(lines.size()));
  const int top = (rows - count) / 2;
  for (int i = 0; i < count; ++i) {
    const std::string text = lines[size_t(i)].substr(0, size_t(columns));
    AppendCup(out, top + i, (columns - int(text.size())) / 2);
    out += text;
  }
  return out;
}

}  // namespace host
