// A shell's output through the emulated screen, written in pieces: the cells are read back (the
// whole screen, the PC's fold of it, whether a wrap is pending), the screen is resized now and
// then, and after every piece the cursor must lie on the screen.
//
// Input: byte 0 picks the length of the pieces the rest is written in (1 to 64 bytes), and with
// its top bit, that the pieces count as ending in text (as the host says when they do); a
// piece's first byte picks the size some resizes go to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/shell_screen.h"

namespace kestrilo::fuzzing {

inline std::string CheckShellScreen(const uint8_t* data, size_t size) {
  if (size < 1) return "";
  const size_t piece = 1 + data[0] % 64;
  const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
  // The cells are read back after about eight of the pieces and at the end: reading all 2,000
  // cells costs far more than writing a piece.
  const size_t pieces = (output.size() + piece - 1) / piece;
  const size_t copyEvery = std::max<size_t>(1, pieces / 8);
  const bool endsInText = (data[0] & 0x80) != 0;
  host::ShellScreen screen;
  host::ShellScreen::Cells cells{};
  for (size_t n = 0; n < pieces; ++n) {
    const size_t at = n * piece;
    screen.Write(output.substr(at, piece), endsInText);
    if (n % copyEvery == 0 || n + 1 == pieces) {
      screen.CopyTo(cells);
      screen.Frame();
      screen.WrapPending(true);
    }
    if (n % copyEvery == copyEvery / 2) {
      // Sizes from 1x1 to 120x40, the window of the fold anywhere on them.
      const uint8_t pick = uint8_t(output[at]);
      screen.Resize(1 + pick % 120, 1 + (pick >> 3) % 40);
      screen.FoldTo(cells, pick % 7 - 3, pick % 11 - 5);
    }
    const host::ShellScreen::Cursor cursor = screen.cursor();
    if (cursor.col < 0 || cursor.col >= screen.columns() || cursor.row < 0 ||
        cursor.row >= screen.rows()) {
      return "after " + std::to_string(std::min(at + piece, output.size())) +
             " bytes the cursor is at column " + std::to_string(cursor.col) + ", row " +
             std::to_string(cursor.row);
    }
  }
  return "";
}

}  // namespace kestrilo::fuzzing
