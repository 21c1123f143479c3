// BUSPROBE.COM: exercises each operation of the real bus and prints one line per result on
// standard output: INT with registers in and out (and the carry of a failing call), memory in
// other segments (with a word that wraps at the end of its segment), the ports, the interrupt
// flag, vectors set through DOS, handlers entered through the shared frame (nested, on the own
// stack, with the caller's registers), chaining with the flags pushed, and a far call.
#include "realpc/dos.h"
#include "realpc/handler_frame.h"
#include "realpc/real_bus.h"

using namespace realpc;

extern "C" {
void ProbeOuterHandler();  // INT 60h (busprobe_entry.S)
void ProbeInnerHandler();  // INT 61h
void ProbeFarProcedure();  // AX = 4242h + BX, RETF
}

namespace {

constinit RealBus bus;
alignas(4) constinit u8 ownStack[1024];
constinit int16_t nesting = -1;
constinit u16 ownStackPointer[2] = {};  // segment, offset

// What the handlers saw.
struct Seen {
  u16 outerAx, outerNesting, innerNesting, outerOnOwnStack, innerOnOwnStack;
};
constinit Seen seen{};

u16 StackSegment() {
  u16 ss;
  asm volatile("movw %%ss, %w0" : "=r"(ss));
  return ss;
}

pc::FarPtr DosGetVector(u8 n) {
  pc::Registers r;
  r.ax = u16(0x3500 | n);
  bus.Int(0x21, r);
  return pc::FarPtr{r.es, r.bx};
}

void DosSetVector(u8 n, pc::FarPtr handler) {
  pc::Registers r;
  r.ax = u16(0x2500 | n);
  r.ds = handler.segment;
  r.dx = handler.offset;
  bus.Int(0x21, r);
}

pc::FarPtr Ours(void (*code)()) {
  return pc::FarPtr{OwnSegment(), u16(reinterpret_cast<uintptr_t>(code))};
}

}  // namespace

extern "C" void ProbeOuterBody(u16 frameSegment, u16 frameOffset) {
  const HandlerFrame frame{frameSegment, frameOffset};
  seen.outerAx = frame.Read(HandlerFrame::kAx);
  seen.outerNesting = u16(nesting);
  seen.outerOnOwnStack = StackSegment() == OwnSegment();
  pc::Registers r;
  r.ax = 0x1111;
  bus.Int(0x61, r);
  frame.Write(HandlerFrame::kAx, u16(0x4321 ^ (r.ax == 0x5678 ? 0 : 0xFFFF)));
}

extern "C" void ProbeInnerBody(u16 frameSegment, u16 frameOffset) {
  seen.innerNesting = u16(nesting);
  seen.innerOnOwnStack = StackSegment() == OwnSegment();
  HandlerFrame{frameSegment, frameOffset}.Write(HandlerFrame::kAx, 0x5678);
}

extern "C" int ProgramMain() {
  // The count and the stack are the program's own, as the resident core's are.
  ownStackPointer[0] = OwnSegment();
  ownStackPointer[1] = u16(reinterpret_cast<uintptr_t>(ownStack + sizeof ownStack));
  handlerNestingCountAt = &nesting;
  handlerOwnStackAt = ownStackPointer;

  pc::Registers r;
  r.ax = 0x3000;  // DOS version
  bus.Int(0x21, r);
  PrintLine("dos-version", r.ax);
  constexpr char kMissing[] = "NOSUCH.FIL";
  r.ax = 0x3D00;  // open for reading
  r.ds = OwnSegment();
  r.dx = u16(reinterpret_cast<uintptr_t>(kMissing));
  bus.Int(0x21, r);
  PrintLine("open-missing", r.Flag(pc::kCarry), r.ax);

  bus.Write16(0xB800, 0x0F9E, 0x1E58);
  PrintLine("video-word", bus.Read16(0xB800, 0x0F9E));
  PrintLine("bios-columns", bus.Read16(0x0040, 0x004A));
  // Offset FFFFh of this segment is past the stack; offset 0 is the prefix's first word.
  const u16 first = bus.Read16(OwnSegment(), 0);
  bus.Write16(OwnSegment(), 0xFFFF, 0xABCD);
  PrintLine("wrap-word", bus.Read16(OwnSegment(), 0xFFFF), bus.Read8(OwnSegment(), 0));
  bus.Write16(OwnSegment(), 0, first);

  const u8 mask = bus.In(0x21);
  bus.Out(0x21, u8(mask ^ 0x80));  // interrupt 7 is nobody's here
  const u8 flipped = bus.In(0x21);
  bus.Out(0x21, mask);
  PrintLine("pic-mask", u16(flipped ^ mask), bus.In(0x21) == mask);

  bus.Cli();
  const bool off = bus.InterruptsEnabled();
  bus.Sti();
  PrintLine("interrupts", off, bus.InterruptsEnabled());

  const pc::FarPtr old60 = DosGetVector(0x60), old61 = DosGetVector(0x61);
  DosSetVector(0x60, Ours(ProbeOuterHandler));
  DosSetVector(0x61, Ours(ProbeInnerHandler));
  PrintLine("vector", DosGetVector(0x60) == Ours(ProbeOuterHandler));
  r.ax = 0x1234;
  r.bx = 0xBEEF;
  bus.Int(0x60, r);
  PrintLine("handler-ax", seen.outerAx, r.ax);
  PrintLine("handler-bx-kept", r.bx);
  PrintLine("nesting", seen.outerNesting, seen.innerNesting);
  PrintLine("own-stack", seen.outerOnOwnStack, seen.innerOnOwnStack);
  PrintLine("nesting-after", u16(nesting));

  bus.Cli();
  r.ax = 0x2222;
  bus.CallAsInterrupt(DosGetVector(0x60), r);
  const bool enabledAfter = bus.InterruptsEnabled();
  bus.Sti();
  PrintLine("chain", r.ax, enabledAfter);

  r.bx = 1;
  bus.CallFar(Ours(ProbeFarProcedure), r);
  PrintLine("call-far", r.ax);

  DosSetVector(0x60, old60);
  DosSetVector(0x61, old61);
  PrintLine("vector-back", DosGetVector(0x60) == old60);
  return 0;
}
