#include "realpc/real_bus.h"

#include <cstddef>

#include "realpc/cpu.h"

namespace realpc {

namespace {

constexpr u16 kInterruptFlag = 0x0200;

// The program's block is the block the calls load and store (far_call.S): the same ten words in
// the same order.
static_assert(sizeof(pc::Registers) == sizeof(Registers));
static_assert(offsetof(pc::Registers, ds) == offsetof(Registers, ds));
static_assert(offsetof(pc::Registers, flags) == offsetof(Registers, flags));

Registers* Block(pc::Registers& r) {
  return reinterpret_cast<Registers*>(&r);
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

void RealBus::Int(pc::u8 n, pc::Registers& r) {
  RealCallHandler(ReadVector(n), Block(r));
}

void RealBus::CallFar(pc::FarPtr target, pc::Registers& r) {
  RealCallFar(ToReal(target), Block(r));
}

void RealBus::CallAsInterrupt(pc::FarPtr target, pc::Registers& r) {
  // The handler's IRET sets the interrupt flag from what was pushed; it is put back as it was.
  const bool enabled = InterruptsEnabled();
  RealCallChain(ToReal(target), Block(r));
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
