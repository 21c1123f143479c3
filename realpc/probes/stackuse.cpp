// STACKUSE.COM V BOTTOM TOP (hexadecimal): how deep the stack of the resident program whose
// handler is in user vector V has ever been used. Start-up paints a program's stack with 5Ah
// bytes; the lowest offset between BOTTOM and TOP that is no longer paint is the deepest use.
#include "realpc/dos.h"

using namespace realpc;

namespace {
// The hexadecimal numbers of the command line, in order.
int ParseHex(u16* out, int most) {
  const CommandTail tail = ReadCommandTail();
  int n = 0;
  bool inNumber = false;
  for (int i = 0; i < tail.length && n < most; ++i) {
    const char c = tail.text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) {
      if (inNumber) ++n;
      inNumber = false;
      continue;
    }
    if (!inNumber) out[n] = 0;
    out[n] = u16(out[n] << 4 | digit);
    inNumber = true;
  }
  return inNumber ? n + 1 : n;
}
}  // namespace

extern "C" int ProgramMain() {
  u16 args[3] = {};
  if (ParseHex(args, 3) != 3) {
    Print("usage: STACKUSE V BOTTOM TOP\r\n");
    return 2;
  }
  const u16 segment = GetVector(u8(args[0])).segment;
  u16 deepest = args[2];
  for (u16 at = args[1]; at < args[2]; ++at) {
    if (Peek8(segment, at) != 0x5A) {
      deepest = at;
      break;
    }
  }
  Print("used ");
  PrintHex16(u16(args[2] - deepest));
  Print(" of ");
  PrintHex16(u16(args[2] - args[1]));
  Print("\r\n");
  return 0;
}
