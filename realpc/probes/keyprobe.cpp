// KEYPROBE.COM: reads key words through BIOS INT 16h function 00h and prints each as four
// hexadecimal digits on a line of standard output, until it has read the word of a plain q.
// "KEYPROBE READY" goes to the screen through the BIOS, not to standard output, so a test can see
// that it waits for keys even when the words go to a file.
#include "realpc/dos.h"

using namespace realpc;

namespace {
constexpr u16 kEnd = 0x1071;  // q

void Teletype(const char* text) {
  for (; *text; ++text) {
    Registers r;
    r.ax = u16(0x0E00 | u8(*text));
    r.bx = 0x0007;
    Int(0x10, r);
  }
}
}  // namespace

extern "C" int ProgramMain() {
  Teletype("KEYPROBE READY\r\n");
  for (;;) {
    const u16 word = ReadKey();
    PrintHex16(word);
    Print("\r\n");
    if (word == kEnd) return 0;
  }
}
