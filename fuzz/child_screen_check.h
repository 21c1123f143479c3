// A child's output through the emulated screen, written in pieces: the 4,000 bytes of cells are
// read back, and after every piece the cursor must lie on the 80 x 25 screen.
//
// Input: byte 0 picks the length of the pieces the rest is written in (1 to 64 bytes), the last
// two bytes are also encoded as a BIOS key word at the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/child_screen.h"

namespace kestrilo::fuzzing {

inline std::string CheckChildScreen(const uint8_t* data, size_t size) {
  if (size < 1) return "";
  const size_t piece = 1 + data[0] % 64;
  const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
  // The cells are read back after about eight of the pieces and at the end: reading all 2,000
  // cells costs far more than writing a piece.
  const size_t pieces = (output.size() + piece - 1) / piece;
  const size_t copyEvery = std::max<size_t>(1, pieces / 8);
  host::ChildScreen screen;
  host::ChildScreen::Cells cells{};
  for (size_t n = 0; n < pieces; ++n) {
    const size_t at = n * piece;
    screen.Write(output.substr(at, piece));
    if (n % copyEvery == 0 || n + 1 == pieces) screen.CopyTo(cells);
    const host::ChildScreen::Cursor cursor = screen.cursor();
    if (cursor.col < 0 || cursor.col >= host::kChildColumns || cursor.row < 0 ||
        cursor.row >= host::kChildRows) {
      return "after " + std::to_string(std::min(at + piece, output.size())) +
             " bytes the cursor is at column " + std::to_string(cursor.col) + ", row " +
             std::to_string(cursor.row);
    }
    screen.TakeDamage();
    screen.TakeBells();
    screen.TakeReplies();
  }
  if (size >= 3) screen.EncodeKey(uint16_t(data[size - 2] << 8 | data[size - 1]));
  return "";
}

}  // namespace kestrilo::fuzzing
