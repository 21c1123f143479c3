// Basic real-mode types: bytes, words and segment:offset addresses.
#pragma once

#include <cstdint>

namespace pc {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using i8 = int8_t;
using i16 = int16_t;

struct FarPtr {
  u16 segment = 0;
  u16 offset = 0;

  constexpr u32 Linear() const { return (u32(segment) << 4) + offset; }
  constexpr bool IsNull() const { return segment == 0 && offset == 0; }
  friend constexpr bool operator==(FarPtr a, FarPtr b) {
    return a.segment == b.segment && a.offset == b.offset;
  }
};

}  // namespace pc
