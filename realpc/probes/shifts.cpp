// SHIFTS.COM: prints the BIOS keyboard shift flags at 0040:0017 and 0040:0018 (the keys that
// count as held) and the enhanced keyboard's flags at 0040:0096, whose low bits say that the
// BIOS holds a prefix byte (E0h, E1h) and waits for the rest of its sequence.
#include "realpc/dos.h"

using namespace realpc;

extern "C" int ProgramMain() {
  PrintLine("shift-flags", Peek8(0x40, 0x17), Peek8(0x40, 0x18));
  PrintLine("keyboard-flags", Peek8(0x40, 0x96));
  return 0;
}
