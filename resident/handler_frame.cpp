// The handler frame's registers: what the entry of an interrupt handler saved of the interrupted
// program, read into a block of the handler's own. Both machines save the same nine words in the
// same order and call this, so a body sees the same registers on either.
#include "resident/core.h"

namespace kestrilo {

namespace {

// The nine words right below the IRET frame on the interrupted stack, pushed AX first, from the
// lowest address up.
constexpr u16 pc::Registers::*kFrameWords[] = {
    &pc::Registers::bp, &pc::Registers::es, &pc::Registers::ds,
    &pc::Registers::di, &pc::Registers::si, &pc::Registers::dx,
    &pc::Registers::cx, &pc::Registers::bx, &pc::Registers::ax,
};

}  // namespace

pc::Registers ResidentCore::Interrupted(FarPtr frame) const {
  pc::Registers r;
  u16 at = frame.offset;
  for (auto word : kFrameWords) {
    r.*word = bus_.Read16(frame.segment, at);
    at = u16(at + 2);
  }
  // The body runs with DS at the copy's data, whatever the interrupted program had there.
  r.ds = place_.dataSegment;
  return r;
}

}  // namespace kestrilo
