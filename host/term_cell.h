// One cell of the user's terminal as the host draws it: any Unicode text (a base character and its
// combining marks), double width, 16, 256 or RGB colours or the terminal's own defaults, and the
// usual attributes. A frame is a whole screen of them plus the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Colour {
  enum Kind : uint8_t { kDefault, kIndexed, kRgb };
  Kind kind = kDefault;
  uint8_t index = 0;  // 0-255, with kIndexed
  uint8_t red = 0, green = 0, blue = 0;

  static Colour Indexed(uint8_t i) { return {kIndexed, i, 0, 0, 0}; }
  static Colour Rgb(uint8_t r, uint8_t g, uint8_t b) { return {kRgb, 0, r, g, b}; }
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct CellStyle {
  Colour fg, bg;
  bool bold = false, italic = false, blink = false, reverse = false, strike = false;
  uint8_t underline = 0;  // 0 none, 1 single, 2 double, 3 curly
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

struct TermCell {
  std::string text;  // UTF-8; empty is a blank
  // 2 for the left half of a double-width character, 0 for its right half (which has no text
  // and the default style: the left half's style is the character's)
  uint8_t width = 1;
  CellStyle style;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

// The SGR sequences that set exactly this style, from a reset.
std::string Sgr(const CellStyle& style);
// Appends a non-negative number in decimal.
void AppendDecimal(std::string& out, int value);

struct TermFrame {
  int columns = 0, rows = 0;
  std::vector<TermCell> cells;  // row by row
  int cursorRow = 0, cursorColumn = 0;
  bool cursorVisible = false;
  // For each row (or none), the number of the reading that filled it, or 0 once it was changed
  // otherwise: two frames whose row has the same number other than 0 hold the same cells there,
  // which saves comparing them.
  std::vector<uint64_t> rowStamps;

  TermFrame() = default;
  TermFrame(int c, int r) : columns(c), rows(r), cells(size_t(c) * size_t(r)) {}
  TermCell& at(int row, int column) {
    if (!rowStamps.empty()) rowStamps[size_t(row)] = 0;
    return cells[size_t(row) * size_t(columns) + size_t(column)];
  }
  const TermCell& at(int row, int column) const {
    return cells[size_t(row) * size_t(columns) + size_t(column)];
  }
  uint64_t stamp(int row) const { return rowStamps.empty() ? 0 : rowStamps[size_t(row)]; }
};

}  // namespace host
