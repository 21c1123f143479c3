// Page 0 of the modelled PC as a frame for the terminal or a picture: the cells of the current
// mode's video memory, monochrome or not, the blink bit, and the cursor (hidden when its row is
// off the screen or its shape says so).
#pragma once

#include "host/screen_renderer.h"
#include "platform/bios_data.h"
#include "platform/machine.h"

namespace host {

inline TextScreen CaptureScreen(const pc::Machine& machine) {
  TextScreen screen;
  const pc::u16 seg = machine.VideoSegment();
  const pc::u8* page = machine.memory.Raw(pc::FarPtr{seg, 0}.Linear());
  std::copy(page, page + screen.cells.size(), screen.cells.begin());
  screen.monochrome = seg == pc::bda::kMonoVideo;
  screen.blink = machine.BlinkEnabled();
  const pc::u16 pos = machine.memory.Read16(pc::bda::kSegment, pc::bda::kCursorPage0);
  const pc::u16 shape = machine.memory.Read16(pc::bda::kSegment, pc::bda::kCursorShape);
  screen.cursorColumn = pos & 0xFF;
  screen.cursorRow = (shape & 0x2000) ? kTextRows : pos >> 8;
  return screen;
}

}  // namespace host
