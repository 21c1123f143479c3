// Finding an installed copy by its signature through the user vectors 60h to 67h, its removal
// and the hooks it goes resident with.
#include "bus/mcb.h"
#include "resident/core.h"

namespace kestrilo {

KESTRILO_STARTUP_ONLY u8 ResidentCore::FindResident(FarPtr handler) {
  const u16 d = u16(place_.dataSegment - handler.segment);
  for (u8 v = 0x60; v <= 0x67; ++v) {
    const FarPtr p = GetVector(v);
    if (p.IsNull()) {
      SetVector(v, handler);
      res_.ClaimedVector = v;
      return 0;
    }
    const u16 theirData = u16(p.segment + d);
    bool same = true;
    for (u16 i = 0; i <= kSignatureText.size() && same; ++i) {
      same = bus_.Read8(theirData, u16(image::kSignatureOffset + i)) ==
             bus_.Read8(place_.dataSegment, u16(image::kSignatureOffset + i));
    }
    if (same) return v;
  }
  // Every user vector belongs to somebody else: there is no copy and nowhere to be reached.
  return kNoVectorFree;
}

void ResidentCore::RemoveAndReport() {
  if (RemoveResident())
    WriteLine("KESTRILO has been removed.");
  else
    WriteLine("Unable to remove KESTRILO -- Perhaps another TSR has been installed.");
}

bool ResidentCore::RemoveResident() {
  const FarPtr timer = GetVector(0x1C);
  const FarPtr keyboard = GetVector(0x09);
  const FarPtr idle = GetVector(0x28);
  if (timer == place_.entries.timer && keyboard == place_.entries.keyboard &&
      idle == place_.entries.idle) {
    SetVector(0x1C, res_.OldTimerVector);
    SetVector(0x09, res_.OldKeyboardVector);
    SetVector(0x28, res_.OldIdleVector);
    SetVector(res_.ClaimedVector, FarPtr{});
    FreeOwnBlocks();
    return true;
  }
  res_.Dormant = 1;
  return false;
}

void ResidentCore::FreeOwnBlocks() {
  // A freed block keeps its size in its header, so the walk reads it after the free.
  for (;;) {
    const pc::McbView block(bus_, res_.McbCursor);
    if (block.type() != pc::kMcbMore) break;
    if (block.owner() == res_.OwnPsp) {
      pc::Registers r;
      r.set_ah(0x49);
      r.es = u16(res_.McbCursor + 1);
      bus_.Int(0x21, r);
    }
    res_.McbCursor = block.next();
  }
}

KESTRILO_STARTUP_ONLY void ResidentCore::InstallHooks() {
  SetVector(0x1C, place_.entries.timer);
  SetVector(0x09, place_.entries.keyboard);
  SetVector(0x28, place_.entries.idle);
  SetVector(0x1B, res_.SavedBreakVector);
}

}  // namespace kestrilo
