// Keys through the BIOS keyboard service, one byte at a time, as the console library of the run
// time delivers them: an extended key reads as 0 and then its scan code.
#include "platform/bios_data.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

bool Toolkit::KeyPressed() {
  if (scanPending_) return true;
  pc_.regs.set_ah(0x01);
  pc_.Int(0x16);
  return !pc_.regs.Flag(pc::kZero);
}

u8 Toolkit::ReadKey() {
  if (scanPending_) {
    scanPending_ = false;
    return pendingScan_;
  }
  pc_.regs.set_ah(0x00);
  pc_.Int(0x16);
  const u8 character = pc_.regs.al();
  if (character == 0) {
    pendingScan_ = pc_.regs.ah();
    scanPending_ = true;
  }
  if (checkBreak) {
    u8 flag = pc_.memory.Read8(pc::bda::kSegment, pc::bda::kBreakFlag);
    if (flag & 0x80) {
      pc_.memory.Write8(pc::bda::kSegment, pc::bda::kBreakFlag, u8(flag & 0x7F));
      pc_.Int(0x23);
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
