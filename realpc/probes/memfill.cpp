// MEMFILL.COM N: stays resident with all the memory DOS gave it but N paragraphs (decimal, 2000
// when none is given), so that the next program finds a free block of N paragraphs and no more.
#include "realpc/dos.h"
#include "realpc/image.h"

using namespace realpc;

extern "C" int ProgramMain() {
  const CommandTail tail = ReadCommandTail();
  u16 leave = 0;
  bool any = false;
  for (int i = 0; i < tail.length; ++i) {
    if (tail.text[i] >= '0' && tail.text[i] <= '9') {
      leave = u16(leave * 10 + (tail.text[i] - '0'));
      any = true;
    }
  }
  if (!any) leave = 2000;
  const u16 psp = OwnSegment();
  const u16 block = u16(Peek16(psp, 0x02) - psp);
  // The free rest has a memory control block of its own in front of it.
  if (block < ImageParagraphs() + leave + 1) {
    Print("MEMFILL: there is less memory than that.\r\n");
    return 1;
  }
  Print("MEMFILL stays resident.\r\n");
  for (u16 handle = 0; handle < 5; ++handle) CloseHandle(handle);
  KeepResident(u16(block - leave - 1), 0);
}
