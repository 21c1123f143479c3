// Page 0 of the modelled PC as a frame for the terminal or a picture. The reading itself is the
// one both hosts share (kestrilo::ReadHostView); this only puts it in the renderer's frame, with a
// hidden cursor moved below the last row, where the renderer draws none.
#pragma once

#include <algorithm>

#include "host/screen_renderer.h"
#include "resident/resident.h"

namespace host {

inline TextScreen CaptureScreen(pc::Machine& machine) {
  const kestrilo::HostView view = kestrilo::ReadHostView(machine);
  TextScreen screen;
  static_assert(sizeof(view.cells) == sizeof(screen.cells));
  std::copy(view.cells.begin(), view.cells.end(), screen.cells.begin());
  screen.monochrome = view.monochrome;
  screen.blink = view.blink;
  screen.cursorColumn = view.cursorColumn;
  screen.cursorRow = view.cursorVisible ? view.cursorRow : kTextRows;
  return screen;
}

}  // namespace host
