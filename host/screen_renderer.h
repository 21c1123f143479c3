// Draws frames of terminal cells on an ANSI terminal, sending only what changed: a popup with
// the shell's cells around it, and the shell's cells back where a popup drew in place.
//
// The renderer keeps the last frame it sent (or was told the terminal shows). It never clears
// the screen as a whole (a terminal may copy a cleared screen into its scrollback); a full frame
// overwrites every cell instead. Autowrap is switched off with each full frame so that the
// bottom-right cell never scrolls.
//
// The PC's page 0 comes in as TextScreen; PcCell turns one of its cells into a terminal cell:
// the 16 PC colours, or in monochrome bold, underline and reverse on the terminal's own colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/term_cell.h"

namespace host {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct TextScreen {                 // one frame of the PC's page 0
  std::array<uint8_t, 4000> cells;  // character, attribute, 80 columns x 25 rows
  bool monochrome = false;          // video mode 7
  bool blink = true;  // attribute bit 7 blinks (true) or selects a bright background (false)
  int cursorColumn = 0, cursorRow = 0;  // 0-based; a row of 25 or more means hidden
};

// The terminal cell that shows a PC cell (character, attribute) in the given mode.
TermCell PcCell(uint8_t character, uint8_t attribute, bool monochrome, bool blink);

class ScreenRenderer {
 public:
  // The whole frame the first time, after Invalidate() or when the size changed; afterwards only
  // the cells that differ, or "" when nothing changed at all.
  std::string Render(const TermFrame& frame);

  // The terminal was scribbled on or resized: the next Render draws everything.
  void Invalidate() { valid_ = false; }

  // The terminal shows this frame: the next Render sends only what differs from it.
  void Assume(const TermFrame& frame);

  // Covers a terminal of the given size with centred lines of text; Invalidate()s.
  std::string Notice(int columns, int rows, const std::vector<std::string>& lines);

 private:
  TermFrame last_;
  bool valid_ = false;
};

}  // namespace host
