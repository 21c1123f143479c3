// Half-block pixels: two square pixels per cell. In colour modes the cell holds the upper half
// block and the pixels' colours are the attribute's two nibbles; in mode 7 a pixel is on or off
// and the pair is one of four glyphs. The screen is the only copy of the field.
#include "toolkit/toolkit.h"

namespace kestrilo {

namespace {

// By current character DBh to DFh (a space counts as DDh): clear upper, clear lower, set upper,
// set lower.
constexpr u8 kMonoGlyphs[20] = {
    0xDC, 0xDF, 0xDB, 0xDB,  // DBh full block
    0xDC, 0x20, 0xDB, 0xDC,  // DCh lower half
    0x20, 0x20, 0xDF, 0xDC,  // DDh the empty cell
    0x00, 0x00, 0x00, 0x00,  // DEh never drawn
    0x20, 0xDF, 0xDF, 0xDB,  // DFh upper half
};

}  // namespace

u16 Toolkit::PixelCell(u8 x, u8 y) const {
  const u8 column = u8(x + window_.left);
  const u8 halfRow = u8(y + 2 * window_.top);
  return u16((halfRow / 2) * kScreenRowBytes + column * 2 + 1);
}

void Toolkit::SetPixel(u8 x, u8 y, u8 colour) {
  if (!InsideWindow(u8(x + window_.left), u8(y + 2 * window_.top) / 2)) return;
  const u16 attrOffset = PixelCell(x, y);
  const u16 seg = window_.videoSegment;
  if (VideoMode() != 7) {
    const u8 attr = bus_.Read8(seg, attrOffset);
    bus_.Write8(seg, attrOffset,
                (y & 1) ? u8((attr & 0x0F) | (colour << 4)) : u8((attr & 0xF0) | (colour & 0x0F)));
    return;
  }
  u8 current = bus_.Read8(seg, u16(attrOffset - 1));
  if (current == 0x20) current = 0xDD;
  if (current < 0xDB || current > 0xDF) return;  // text over the field: left alone
  const int entry = (current - 0xDB) * 4 + (colour ? 2 : 0) + (y & 1);
  bus_.Write8(seg, u16(attrOffset - 1), kMonoGlyphs[entry]);
}

u8 Toolkit::GetPixel(u8 x, u8 y) const {
  const u16 attrOffset = PixelCell(x, y);
  const u16 seg = window_.videoSegment;
  if (VideoMode() != 7) {
    const u8 attr = bus_.Read8(seg, attrOffset);
    return (y & 1) ? u8(attr >> 4) : u8(attr & 0x0F);
  }
  const u8 c = bus_.Read8(seg, u16(attrOffset - 1));
  if (y & 1) return (c == 0xDC || c == 0xDB) ? 1 : 0;
  return (c == 0xDF || c == 0xDB) ? 1 : 0;
}

}  // namespace kestrilo
