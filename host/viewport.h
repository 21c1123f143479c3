// Where the modelled PC's 80x25 screen lies on the user's terminal, which may be larger or
// smaller: centred by default, or at the top left. A terminal with fewer than 25 rows has the
// PC's top row at its top, one with fewer than 80 columns the PC's left column at its left.
//
// Every popup window with its frame lies within columns 4-55 and rows 1-19 of the PC's screen,
// so a terminal of 56x20 shows any popup.
#pragma once

#include <string_view>

namespace host {

enum class ViewportPlace { kCentre, kTopLeft };

// "centre" (also "center") or "top-left"; false for anything else.
bool ParseViewportPlace(std::string_view text, ViewportPlace& place);

struct Viewport {
  int row = 0, column = 0;  // the terminal cell of the PC's top-left cell
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

inline constexpr int kPopupColumnsNeeded = 56;  // columns 0-55 of the PC's screen
inline constexpr int kPopupRowsNeeded = 20;     // rows 0-19

Viewport PlaceViewport(int columns, int rows, ViewportPlace place);

}  // namespace host
