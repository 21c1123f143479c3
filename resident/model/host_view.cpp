// The one reading of the modelled PC that every host draws from.
#include "resident/model/host_view.h"

#include <algorithm>

#include "platform/bios_data.h"
#include "resident/model/kestrilo_program.h"

namespace kestrilo {

HostView ReadHostView(pc::Machine& machine) {
  HostView view;
  const pc::Memory& mem = machine.memory;
  const pc::u16 seg = machine.VideoSegment();
  const pc::u8* page = mem.Raw(pc::FarPtr{seg, 0}.Linear());
  std::copy(page, page + view.cells.size(), view.cells.begin());
  view.videoMode = mem.Read8(pc::bda::kSegment, pc::bda::kVideoMode);
  view.monochrome = seg == pc::bda::kMonoVideo;
  view.blink = machine.BlinkEnabled();
  const pc::u16 pos = mem.Read16(pc::bda::kSegment, pc::bda::kCursorPage0);
  const pc::u16 shape = mem.Read16(pc::bda::kSegment, pc::bda::kCursorShape);
  view.cursorColumn = pos & 0xFF;
  view.cursorRow = pos >> 8;
  view.cursorStart = pc::u8((shape >> 8) & 0x1F);
  view.cursorEnd = pc::u8(shape & 0x1F);
  view.cursorVisible =
      !(shape & 0x2000) && view.cursorRow < kScreenRows && view.cursorColumn < kScreenColumns;
  // The one query of the popup's state that every host's reading goes through.
  view.popupShown = PopupShown(machine);
  return view;
}

}  // namespace kestrilo
