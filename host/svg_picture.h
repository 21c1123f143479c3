// Draws the PC's text page 0 as an SVG picture: a fixed grid of 9x16-pixel cells (720x400),
// backgrounds as rectangles, the half-block characters as filled rectangles so that the games'
// pixel fields look right in any browser, every other glyph as text in a monospace font, and the
// cursor as an underline bar. The same screen always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "host/screen_renderer.h"

namespace host {

inline constexpr int kSvgCellWidth = 9;
inline constexpr int kSvgCellHeight = 16;

// The 16 text colours as 0xRRGGBB.
inline constexpr uint32_t kPcPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// How one cell looks: its colours as 0xRRGGBB and whether it is underlined. In colour modes
// bit 7 gives a bright background while blinking is off; while it is on the cell blinks, which a
// picture shows steady. Monochrome: 00h, 08h, 80h and 88h are invisible, 70h (and 78h) reverse,
// foreground 1 on black underlined, bit 3 bright.
struct SvgCellLook {
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool underline = false;
};
SvgCellLook LookOfAttribute(uint8_t attribute, bool monochrome, bool blink);

// The whole picture, an XML document in UTF-8.
std::string ScreenToSvg(const TextScreen& screen);

}  // namespace host
