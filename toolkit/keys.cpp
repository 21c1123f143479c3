// Keys through the BIOS keyboard service, one byte at a time, as the console library of the run
// time delivers them: an extended key reads as 0 and then its scan code. Here, and only here,
// the codes become keys.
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

KeyboardCode Toolkit::ReadKey() {
  if (scanPending_) {
    scanPending_ = false;
    return KeyboardCode(pendingScan_);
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
  return KeyboardCode(character);
}

KeyCode Toolkit::GetKey() {
  const KeyboardCode code = ReadKey();
  if (code != KeyboardCode::kExtendedFollows) return CharacterKey(char(code));
  return ExtendedKey(u8(ReadKey()));
}

ActionCode Toolkit::ActionOfKey(KeyCode key) {
  if (key == kKeyEsc) return kHidePopup;
  if (key == kKeyF1) return kBackToMenu;
  return kKeepGoing;
}

KeyCode Toolkit::DiscardKeys(KeyCode last) {
  while (KeyPressed()) last = GetKey();
  return last;
}

}  // namespace kestrilo
