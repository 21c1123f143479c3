// The machine instructions the real-mode programs need, as small inline functions: memory in any
// segment through ES, the I/O ports, the interrupt flag, and calls into interrupt handlers with
// the registers in and out. The C++ code itself lives in one segment (DS = ES = SS = CS).
#pragma once

#include <cstdint>

namespace realpc {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;

struct FarAddress {
  u16 offset = 0;
  u16 segment = 0;
  constexpr bool operator==(const FarAddress&) const = default;
};

// The registers handed to an interrupt handler and read back after it returns. `flags` is what
// the handler returned with (carry in bit 0, zero in bit 6).
struct Registers {
  u16 ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  u16 flags = 0;
  constexpr u8 ah() const { return u8(ax >> 8); }
  constexpr u8 al() const { return u8(ax); }
  constexpr bool carry() const { return flags & 0x0001; }
  constexpr bool zero() const { return flags & 0x0040; }
};

inline u8 Peek8(u16 segment, u16 offset) {
  u8 value;
  asm volatile("movw %w1, %%es\n\tmovb %%es:(%w2), %0\n\tpushw %%ds\n\tpopw %%es"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

inline u16 Peek16(u16 segment, u16 offset) {
  u16 value;
  asm volatile("movw %w1, %%es\n\tmovw %%es:(%w2), %0\n\tpushw %%ds\n\tpopw %%es"
               : "=r"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

inline void Poke8(u16 segment, u16 offset, u8 value) {
  asm volatile("movw %w0, %%es\n\tmovb %2, %%es:(%w1)\n\tpushw %%ds\n\tpopw %%es"
               :
               : "r"(segment), "b"(offset), "q"(value)
               : "memory");
}

inline void Poke16(u16 segment, u16 offset, u16 value) {
  asm volatile("movw %w0, %%es\n\tmovw %w2, %%es:(%w1)\n\tpushw %%ds\n\tpopw %%es"
               :
               : "r"(segment), "b"(offset), "r"(value)
               : "memory");
}

inline u8 In8(u16 port) {
  u8 value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void Out8(u16 port, u8 value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

inline void Cli() {
  asm volatile("cli" ::: "memory");
}
inline void Sti() {
  asm volatile("sti" ::: "memory");
}

// The segment this program runs in.
inline u16 OwnSegment() {
  u16 cs;
  asm("movw %%cs, %w0" : "=r"(cs));
  return cs;
}

extern "C" {
// Calls the handler at `target` as the processor enters an interrupt: the flags pushed, the
// interrupt flag cleared, a far return address, the registers loaded from `regs`; on return the
// registers and flags are stored back into `regs`.
void RealCallHandler(FarAddress target, Registers* regs);
// The same with the interrupt flag set in the pushed flags: chaining to a replaced handler.
void RealCallChain(FarAddress target, Registers* regs);
// A far CALL of a procedure that returns with RETF, with the registers in and out likewise.
void RealCallFar(FarAddress target, Registers* regs);
}

inline FarAddress ReadVector(u8 n) {
  return FarAddress{Peek16(0, u16(n * 4)), Peek16(0, u16(n * 4 + 2))};
}

// INT n with the registers in and out: the handler is entered exactly as through the vector.
inline void Int(u8 n, Registers& regs) {
  RealCallHandler(ReadVector(n), &regs);
}

}  // namespace realpc
