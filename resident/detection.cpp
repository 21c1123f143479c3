// Finding an installed copy by its signature through the user vectors 60h to 67h, the request
// handler through which STOP reaches it, its removal and the hooks it goes resident with.
#include "platform/mcb.h"
#include "resident/resident.h"

namespace kestrilo {

u8 KestriloProgram::FindResident(FarPtr handler) {
  const u16 d = u16(dataSegment() - handler.segment);
  pc::Memory& mem = pc_.memory;
  for (u8 v = 0x60; v <= 0x67; ++v) {
    const FarPtr p = GetVector(v);
    if (p.IsNull()) {
      SetVector(v, handler);
      res_.claimedVector = v;
      return 0;
    }
    const u16 theirData = u16(p.segment + d);
    bool same = true;
    for (u16 i = 0; i <= kSignatureText.size() && same; ++i) {
      same = mem.Read8(theirData, u16(image::kSignatureOffset + i)) ==
             mem.Read8(dataSegment(), u16(image::kSignatureOffset + i));
    }
    if (same) return v;
  }
  // Every user vector belongs to somebody else: there is no copy and nowhere to be reached.
  return kNoVectorFree;
}

void KestriloProgram::RequestHandler() {
  // The caller's AX, as the frame saves it: the first of the nine words below the interrupt
  // frame on the caller's stack.
  res_.requestCode = pc_.regs.ax;
  HandlerFrame([this] {
    if (res_.requestCode == 1) RemoveAndReport();
  });
}

void KestriloProgram::RemoveAndReport() {
  if (RemoveResident())
    WriteLine("KESTRILO has been removed.");
  else
    WriteLine("Unable to remove KESTRILO -- Perhaps another TSR has been installed.");
}

bool KestriloProgram::RemoveResident() {
  const FarPtr timer = GetVector(0x1C);
  const FarPtr keyboard = GetVector(0x09);
  const FarPtr idle = GetVector(0x28);
  if (timer == Entry(image::kTimerHandler) && keyboard == Entry(image::kKeyboardHandler) &&
      idle == Entry(image::kIdleHandler)) {
    SetVector(0x1C, res_.oldTimerVector);
    SetVector(0x09, res_.oldKeyboardVector);
    SetVector(0x28, res_.oldIdleVector);
    SetVector(res_.claimedVector, FarPtr{});
    FreeOwnBlocks();
    return true;
  }
  res_.dormant = 1;
  return false;
}

void KestriloProgram::FreeOwnBlocks() {
  pc::Memory& mem = pc_.memory;
  while (pc::McbView(mem, res_.mcbCursor).type() == pc::McbView::kMore) {
    const pc::McbView block(mem, res_.mcbCursor);
    if (block.owner() == res_.ownPsp) {
      const u16 es = pc_.regs.es;
      pc_.regs.set_ah(0x49);
      pc_.regs.es = u16(res_.mcbCursor + 1);
      pc_.Int(0x21);
      pc_.regs.es = es;
    }
    res_.mcbCursor = u16(res_.mcbCursor + block.size() + 1);
  }
}

void KestriloProgram::InstallHooks() {
  SetVector(0x1C, Entry(image::kTimerHandler));
  SetVector(0x09, Entry(image::kKeyboardHandler));
  SetVector(0x28, Entry(image::kIdleHandler));
  SetVector(0x1B, res_.savedBreakVector);
}

}  // namespace kestrilo
