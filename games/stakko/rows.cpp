// Full rows: found, flashed and removed by reading and writing the field's pixels.
#include "games/stakko/stakko.h"

namespace kestrilo {

namespace {

constexpr u8 kWhite = 15;
constexpr int kFlashes = 4;
constexpr u16 kFlashMs = 50;

bool RowFull(const Toolkit& tk, i8 row) {
  for (i8 x = 0; x < kFieldWidth; ++x) {
    if (tk.GetPixel(u8(x), u8(row)) == 0) return false;
  }
  return true;
}

void PaintRow(Toolkit& tk, i8 row, u8 colour) {
  for (i8 x = 0; x < kFieldWidth; ++x) tk.SetPixel(u8(x), u8(row), colour);
}

}  // namespace

u8 ClearFullRows(Toolkit& tk, i8 pivotRow) {
  // A resting piece covers at most the two rows above its pivot and the one below. Row 0 is left
  // out, so a full row 0 stays.
  i8 full[4];
  u8 count = 0;
  for (int row = pivotRow - 2; row <= pivotRow + 1; ++row) {
    if (row >= 1 && row < kFieldHeight && RowFull(tk, i8(row))) full[count++] = i8(row);
  }
  if (count == 0) return 0;

  for (int flash = 0; flash < kFlashes; ++flash) {
    tk.WaitMs(kFlashMs);
    for (u8 i = 0; i < count; ++i) PaintRow(tk, full[i], kWhite);
    tk.WaitMs(kFlashMs);
    for (u8 i = 0; i < count; ++i) PaintRow(tk, full[i], 0);
  }

  // Top one first: moving the rows above a full row down leaves the full rows below it in place.
  for (u8 i = 0; i < count; ++i) {
    for (int k = full[i] - 1; k >= 0; --k) {
      for (i8 x = 0; x < kFieldWidth; ++x) tk.SetPixel(u8(x), u8(k + 1), tk.GetPixel(u8(x), u8(k)));
    }
    PaintRow(tk, 0, 0);
  }
  return count;
}

}  // namespace kestrilo
