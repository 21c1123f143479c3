// Draws the PC's 80x25 text page on an ANSI terminal, sending only what changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct TextScreen {                 // one frame of the PC's page 0
  std::array<uint8_t, 4000> cells;  // character, attribute, 80 columns x 25 rows
  bool monochrome = false;          // video mode 7
  bool blink = true;  // attribute bit 7 blinks (true) or selects a bright background (false)
  int cursorColumn = 0, cursorRow = 0;  // 0-based; a row of 25 or more means hidden
};

// Keeps the last frame it sent so the next Render writes only the cells that differ. The
// terminal output uses cursor positioning (CUP), the 16-colour SGR set and, in monochrome,
// bold/underline/reverse on the terminal's default colours. Autowrap is switched off with each
// full frame so the bottom-right cell never scrolls.
class ScreenRenderer {
 public:
  // The full frame the first time or after Invalidate(); afterwards only the cells that differ,
  // or "" when nothing changed. A change of the monochrome or blink flag redraws everything.
  std::string Render(const TextScreen& screen);
  // The terminal was cleared or resized: the next Render draws everything.
  void Invalidate() { valid_ = false; }
  // A short centred notice for a terminal smaller than 80x25; clears the screen and Invalidate()s.
  std::string TooSmallNotice(int columns, int rows);

 private:
  TextScreen last_{};
  bool valid_ = false;
};

}  // namespace host
