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
  // Cuts the block down to `paragraphs`; what is left over becomes a free block right after it,
  // which takes this block's place in the chain (the last one, or not).
  void Split(u16 paragraphs) {
    if (paragraphs >= size()) return;
    McbView rest(mem_, u16(seg_ + paragraphs + 1));
    rest.set_type(type());
    rest.set_owner(0);
    rest.set_size(u16(size() - paragraphs - 1));
    set_type(kMore);
    set_size(paragraphs);
  }

 private:
  Memory& mem_;
  u16 seg_;
};

}  // namespace pc
