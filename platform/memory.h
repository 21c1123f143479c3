// The 1 MiB real-mode address space. Everything the model keeps as bytes lives here: the vector
// table, the BIOS data area, DOS's data and memory blocks, the programs and the video memory.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/types.h"

namespace pc {

class Memory {
 public:
  static constexpr u32 kSize = 0x100000;

  Memory() { bytes_.fill(0); }

  u8 Read8(u32 linear) const { return bytes_[linear & (kSize - 1)]; }
  void Write8(u32 linear, u8 value) { bytes_[linear & (kSize - 1)] = value; }
  u16 Read16(u32 linear) const { return u16(Read8(linear) | (Read8(linear + 1) << 8)); }
  void Write16(u32 linear, u16 value) {
    Write8(linear, u8(value));
    Write8(linear + 1, u8(value >> 8));
  }

  // Segment:offset access; the offset wraps inside its segment as on a real CPU.
  u8 Read8(u16 seg, u16 off) const { return Read8(FarPtr{seg, off}.Linear()); }
  void Write8(u16 seg, u16 off, u8 value) { Write8(FarPtr{seg, off}.Linear(), value); }
  u16 Read16(u16 seg, u16 off) const {
    return u16(Read8(seg, off) | (Read8(seg, u16(off + 1)) << 8));
  }
  void Write16(u16 seg, u16 off, u16 value) {
    Write8(seg, off, u8(value));
    Write8(seg, u16(off + 1), u8(value >> 8));
  }
  FarPtr ReadFar(u16 seg, u16 off) const {
    return FarPtr{Read16(seg, u16(off + 2)), Read16(seg, off)};
  }
  void WriteFar(u16 seg, u16 off, FarPtr p) {
    Write16(seg, off, p.offset);
    Write16(seg, u16(off + 2), p.segment);
  }

  void Copy(u32 dst, u32 src, size_t n) {
    for (size_t i = 0; i < n; ++i) Write8(dst + u32(i), Read8(src + u32(i)));
  }
  void Fill(u32 dst, size_t n, u8 value) {
    for (size_t i = 0; i < n; ++i) Write8(dst + u32(i), value);
  }
  void WriteString(u32 dst, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) Write8(dst + u32(i), u8(s[i]));
  }

  const u8* Raw(u32 linear) const { return &bytes_[linear & (kSize - 1)]; }
  u8* Raw(u32 linear) { return &bytes_[linear & (kSize - 1)]; }

 private:
  std::array<u8, kSize> bytes_;
};

// The vector table: interrupt n's handler address at 0000:n*4.
inline FarPtr ReadVector(const Memory& m, u8 n) {
  return m.ReadFar(0, u16(n * 4));
}
inline void WriteVector(Memory& m, u8 n, FarPtr p) {
  m.WriteFar(0, u16(n * 4), p);
}

}  // namespace pc
