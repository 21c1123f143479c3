/*
 * Carries out the bus operations with real instructions. A call copies the bus's registers into a
 * local block, has an assembly routine load them and store back what the called code left, then
 * copies the block to `regs`, where the caller finds results and flags. Memory and port operations
 * go straight to the inline helpers.
 */
#include "realpc/real_bus.h"

#include "realpc/cpu.h"

namespace realpc {

namespace {

constexpr u16 kInterruptFlag = 0x0200;

// Leaves `flags` at 0: those in `r` are not handed over, and FromReal replaces them after the
// call.
Registers ToReal(const pc::Registers& r) {
  Registers real;
  real.ax = r.ax;
  real.bx = r.bx;
  real.cx = r.cx;
  real.dx = r.dx;
  real.si = r.si;
  real.di = r.di;
  real.bp = r.bp;
  real.ds = r.ds;
  real.es = r.es;
  return real;
}

void FromReal(const Registers& real, pc::Registers& r) {
  r.ax = real.ax;
  r.bx = real.bx;
  r.cx = real.cx;
  r.dx = real.dx;
  r.si = real.si;
  r.di = real.di;
  r.bp = real.bp;
  r.ds = real.ds;
  r.es = real.es;
  r.flags = real.flags;
}

// FarAddress holds the offset first, FarPtr the segment.
FarAddress ToReal(pc::FarPtr p) {
  return FarAddress{p.offset, p.segment};
}

u16 Flags() {
  u16 flags;
  asm volatile("pushfw\n\tpopw %w0" : "=r"(flags));
  return flags;
}

}  // namespace

void RealBus::Int(pc::u8 n) {
  Registers real = ToReal(regs);
  RealCallHandler(ReadVector(n), &real);
  FromReal(real, regs);
}

void RealBus::CallFar(pc::FarPtr target) {
  Registers real = ToReal(regs);
  RealCallFar(ToReal(target), &real);
  FromReal(real, regs);
}

void RealBus::CallAsInterrupt(pc::FarPtr target) {
  // The handler's IRET sets the interrupt flag from what was pushed; it is put back as it was.
  const bool enabled = InterruptsEnabled();
  Registers real = ToReal(regs);
  RealCallChain(ToReal(target), &real);
  FromReal(real, regs);
  // RealCallChain pushes the interrupt flag set, so only a caller that had it clear needs this.
  if (!enabled) Cli();
}

void RealBus::Cli() {
  // Unqualified, the name would find this method and recurse.
  realpc::Cli();
}
void RealBus::Sti() {
  realpc::Sti();
}
bool RealBus::InterruptsEnabled() const {
  return Flags() & kInterruptFlag;
}

pc::u8 RealBus::Read8(pc::u16 segment, pc::u16 offset) const {
  return Peek8(segment, offset);
}
void RealBus::Write8(pc::u16 segment, pc::u16 offset, pc::u8 value) {
  Poke8(segment, offset, value);
}
pc::u16 RealBus::Read16(pc::u16 segment, pc::u16 offset) const {
  // A word at offset FFFFh wraps inside its segment, as the bus promises; the 386 would fault.
  if (offset == 0xFFFF) return u16(Peek8(segment, 0xFFFF) | Peek8(segment, 0) << 8);
  return Peek16(segment, offset);
}
void RealBus::Write16(pc::u16 segment, pc::u16 offset, pc::u16 value) {
  if (offset == 0xFFFF) {
    // Low byte first: ABCDh leaves CDh at FFFFh and ABh at 0.
    Poke8(segment, 0xFFFF, u8(value));
    Poke8(segment, 0, u8(value >> 8));
    return;
  }
  Poke16(segment, offset, value);
}

pc::u8 RealBus::In(pc::u16 port) {
  return In8(port);
}
void RealBus::Out(pc::u16 port, pc::u8 value) {
  Out8(port, value);
}

}  // namespace realpc
