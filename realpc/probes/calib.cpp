// CALIB.COM: shows every character code in known colours, so that a test can learn how this PC
// draws them. Rows 0-15 hold the codes 00h-FFh, sixteen a row, bright white on black; row 17
// holds a full block (DBh) in each of the sixteen foreground colours; everything else is blank
// black. The cursor is hidden until a key ends the program, which leaves a blank screen with
// the cursor at the top left, so that nothing of the picture stays behind.
#include "realpc/dos.h"

using namespace realpc;

namespace {
constexpr u16 kVideo = 0xB800;
void Cell(int row, int col, u8 ch, u8 attr) {
  Poke16(kVideo, u16((row * 80 + col) * 2), u16(attr << 8 | ch));
}
}  // namespace

extern "C" int ProgramMain() {
  Registers r;
  r.ax = 0x0300;  // the cursor's shape, to put back at the end
  Int(0x10, r);
  const u16 shape = r.cx;
  r = Registers{};
  r.ax = 0x0100;
  r.cx = 0x2000;  // no cursor
  Int(0x10, r);
  for (int i = 0; i < 2000; ++i) Cell(i / 80, i % 80, ' ', 0x00);
  for (int code = 0; code < 256; ++code) Cell(code / 16, code % 16, u8(code), 0x0F);
  for (int colour = 0; colour < 16; ++colour) Cell(17, colour, 0xDB, u8(colour));
  ReadKey();
  for (int i = 0; i < 2000; ++i) Cell(i / 80, i % 80, ' ', 0x07);
  r = Registers{};
  r.ax = 0x0200;
  Int(0x10, r);  // cursor to row 0, column 0 of page 0
  r = Registers{};
  r.ax = 0x0100;
  r.cx = shape;
  Int(0x10, r);
  return 0;
}
