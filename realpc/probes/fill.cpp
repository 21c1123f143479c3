// FILL.COM: fills page 0 with the pattern in which neighbouring cells differ in character and
// attribute (the same pattern as the model's foreground fill), leaves the cursor where it is and
// waits for a key through DOS, as a program at a prompt does. The key ends it.
// FILL BLINK sets the blink bit in every third cell as well.
#include "realpc/dos.h"

using namespace realpc;

extern "C" int ProgramMain() {
  const u8 blink = ReadCommandTail().length > 0 ? 0x80 : 0x00;
  for (int i = 0; i < 2000; ++i) {
    const u8 ch = u8('!' + (i * 7) % 90);
    const u8 attr = u8((1 + (i * 13) % 127) | (i % 3 == 0 ? blink : 0));
    Poke16(0xB800, u16(i * 2), u16(attr << 8 | ch));
  }
  Registers r;
  r.ax = 0x0800;  // character input without echo
  Int(0x21, r);
  if (r.al() == 0) {  // an extended key: its scan code follows
    r.ax = 0x0800;
    Int(0x21, r);
  }
  return 0;
}
