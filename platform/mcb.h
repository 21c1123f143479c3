// A view over one DOS memory control block: the paragraph before each memory block.
#pragma once

#include "platform/memory.h"

namespace pc {

class McbView {
 public:
  static constexpr u8 kMore = 'M';
  static constexpr u8 kLast = 'Z';

  McbView(Memory& memory, u16 segment) : mem_(memory), seg_(segment) {}
  u16 segment() const { return seg_; }
  u8 type() const { return mem_.Read8(seg_, 0); }
  u16 owner() const { return mem_.Read16(seg_, 1); }
  u16 size() const { return mem_.Read16(seg_, 3); }
  void set_type(u8 t) { mem_.Write8(seg_, 0, t); }
  void set_owner(u16 o) { mem_.Write16(seg_, 1, o); }
  void set_size(u16 s) { mem_.Write16(seg_, 3, s); }
  bool valid() const { return type() == kMore || type() == kLast; }
  u16 next() const { return u16(seg_ + size() + 1); }

 private:
  Memory& mem_;
  u16 seg_;
};

}  // namespace pc
