// DOSPROBE.COM: prints what a resident program learns about DOS's own data when it starts: where
// the InDOS flag is and what it holds, the current PSP, the first memory block, and the words
// below that block that hold the current PSP and follow DOS's set-PSP call (where DOS keeps it),
// and then every memory block of the chain: where it is, its owner, its paragraphs and its name.
#include "realpc/dos.h"

using namespace realpc;

namespace {

void SetPsp(u16 psp) {
  Registers r;
  r.ax = 0x5000;
  r.bx = psp;
  Int(0x21, r);
}

}  // namespace

extern "C" int ProgramMain() {
  Registers r;
  r.ax = 0x3400;
  Int(0x21, r);
  const FarAddress inDos{r.bx, r.es};
  PrintLine("indos", inDos.segment, inDos.offset);
  PrintLine("indos-value", Peek8(inDos.segment, inDos.offset), 0);
  r = Registers{};
  r.ax = 0x5100;
  Int(0x21, r);
  const u16 psp = r.bx;
  r = Registers{};
  r.ax = 0x6200;
  Int(0x21, r);
  PrintLine("psp", psp, r.bx);
  r = Registers{};
  r.ax = 0x5200;
  Int(0x21, r);
  const u16 firstMcb = Peek16(r.es, u16(r.bx - 2));
  PrintLine("first-mcb", firstMcb, 0);
  // Every place in the InDOS segment below the first block (or the whole segment, if the block
  // is below it) that follows the set-PSP call.
  const u32 limit = u32(firstMcb) * 16;
  int below = 0, anywhere = 0;
  for (u32 i = 0; i < 0xFFFF; ++i) {
    const u16 at = u16(i);
    if (Peek16(inDos.segment, at) != psp) continue;
    SetPsp(u16(psp + 1));
    const bool follows = Peek16(inDos.segment, at) == u16(psp + 1);
    SetPsp(psp);
    if (!follows) continue;
    ++anywhere;
    const bool isBelow = u32(inDos.segment) * 16 + at < limit;
    if (isBelow) ++below;
    PrintLine(isBelow ? "psp-place-below-first-mcb" : "psp-place-above-first-mcb", at, 0);
  }
  PrintLine("psp-places", u16(below), u16(anywhere));
  // The chain ends at the block marked Z; a broken chain ends the walk too.
  u16 block = firstMcb;
  for (int n = 0; n < 200; ++n) {
    const u8 mark = Peek8(block, 0);
    if (mark != 'M' && mark != 'Z') break;
    const u16 size = Peek16(block, 3);
    Print("block ");
    PrintHex16(block);
    Print(" ");
    PrintHex16(Peek16(block, 1));
    Print(" ");
    PrintHex16(size);
    Print(" ");
    char name[9] = {};
    for (u16 i = 0; i < 8; ++i) {
      const u8 c = Peek8(block, u16(8 + i));
      name[i] = c >= 0x21 && c < 0x7F ? char(c) : '\0';
      if (!name[i]) break;
    }
    Print(name);
    Print("\r\n");
    if (mark == 'Z') break;
    block = u16(block + size + 1);
  }
  return 0;
}
