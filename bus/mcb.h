// A view over one DOS memory control block: the paragraph before each memory block, which DOS
// keeps and the program walks. It reads and writes through whatever holds the memory, the bus for
// the program or the model's own memory for its DOS, so both see the fields the same way.
#pragma once

#include "bus/types.h"

namespace pc {

inline constexpr u8 kMcbMore = 'M';  // a block follows this one
inline constexpr u8 kMcbLast = 'Z';

template <typename Memory>
class McbView {
 public:
  McbView(Memory& memory, u16 segment) : mem_(memory), seg_(segment) {}
  u16 segment() const { return seg_; }
  u8 type() const { return mem_.Read8(seg_, 0); }
  // The PSP of the program that owns the block; 0 for a free one.
  u16 owner() const { return mem_.Read16(seg_, 1); }
  // Paragraphs, the header not counted.
  u16 size() const { return mem_.Read16(seg_, 3); }
  void set_type(u8 t) { mem_.Write8(seg_, 0, t); }
  void set_owner(u16 o) { mem_.Write16(seg_, 1, o); }
  void set_size(u16 s) { mem_.Write16(seg_, 3, s); }
  bool valid() const { return type() == kMcbMore || type() == kMcbLast; }
  // The header of the next block.
  u16 next() const { return u16(seg_ + size() + 1); }
  // Cuts the block down to `paragraphs`; what is left over becomes a free block right after it,
  // which takes this block's place in the chain (the last one, or not).
  void Split(u16 paragraphs) {
    if (paragraphs >= size()) return;
    McbView rest(mem_, u16(seg_ + paragraphs + 1));
    rest.set_type(type());
    rest.set_owner(0);
    rest.set_size(u16(size() - paragraphs - 1));
    set_type(kMcbMore);
    set_size(paragraphs);
  }

 private:
  Memory& mem_;
  u16 seg_;
};

}  // namespace pc
