// Keys through the BIOS keyboard service, one byte at a time, as the console library of the run
// time delivers them: an extended key reads as 0 and then its scan code.
#include "bus/bios_data.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

bool Toolkit::KeyPressed() {
  if (scanPending_) return true;
  pc::Registers r;
  r.set_ah(0x01);
  bus_.Int(0x16, r);
  return !r.Flag(pc::kZero);
}

u8 Toolkit::ReadKey() {
  if (scanPending_) {
    scanPending_ = false;
    return pendingScan_;
  }
  pc::Registers r;
  r.set_ah(0x00);
  bus_.Int(0x16, r);
  const u8 character = r.al();
  if (character == 0) {
    pendingScan_ = r.ah();
    scanPending_ = true;
  }
  if (checkBreak) {
    u8 flag = bus_.Read8(pc::bda::kSegment, pc::bda::kBreakFlag);
    if (flag & 0x80) {
      bus_.Write8(pc::bda::kSegment, pc::bda::kBreakFlag, u8(flag & 0x7F));
      pc::Registers none;
      bus_.Int(0x23, none);
    }
  }
  return character;
}

KeyCode Toolkit::GetKey() {
  const u8 code = ReadKey();
  if (code != 0) return code;
  return u8(ReadKey() + 128);
}

ActionCode Toolkit::ActionOfKey(KeyCode key) {
  if (key == kKeyEsc) return kHidePopup;
  if (key == kKeyF1) return kBackToMenu;
  return kKeepGoing;
}

u8 Toolkit::DiscardKeys(u8 last) {
  while (KeyPressed()) last = ReadKey();
  return last;
}

}  // namespace kestrilo
