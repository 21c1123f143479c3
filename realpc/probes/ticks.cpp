// TICKS.COM: a resident program that shows the BIOS tick count live. At every timer tick its
// handler (ticks_entry.S, on INT 1Ch) writes the count's low word as four hexadecimal digits into
// the last four cells of page 0's bottom row, white on black, and chains on. A popup's windows
// lie far from that corner, so a screenshot shows the clock beside whatever a game draws.
#include "realpc/dos.h"
#include "realpc/image.h"

using namespace realpc;

extern "C" {
// The handler chains to this vector.
constinit FarAddress ticksOldVector{};
void TicksHandler();
}

extern "C" int ProgramMain() {
  ticksOldVector = GetVector(0x1C);
  SetVector(0x1C, Here(TicksHandler));
  Print("TICKS installed.\r\n");
  // Resident programs keep their handles open: the standard ones are closed first (see KEYHOOK).
  for (u16 handle = 0; handle < 5; ++handle) CloseHandle(handle);
  FreeBlock(Peek16(OwnSegment(), 0x2C));
  Poke16(OwnSegment(), 0x2C, 0);
  KeepResident(ImageParagraphs(), 0);
}
