// The memory control block chain: allocation as function 48h does it (first fit), freeing,
// resizing in place, and the merging of free neighbours.
#include <algorithm>

#include "bus/mcb.h"
#include "platform/dos.h"

namespace pc {

// Stays on the same block after each merge, so a whole run of free blocks collapses into one.
void Dos::MergeFree() {
  Memory& mem = m_.memory;
  for (u16 seg = kFirstMcb;;) {
    McbView block(mem, seg);
    if (!block.valid() || block.type() == kMcbLast) return;
    McbView next(mem, block.next());
    if (block.owner() == 0 && next.valid() && next.owner() == 0) {
      // The absorbed header is a paragraph too: sizes 10 and 20 give 31.
      block.set_size(u16(block.size() + next.size() + 1));
      block.set_type(next.type());
      continue;
    }
    seg = block.next();
  }
}

// Returns the segment after the block's header, or 0 if nothing fits or the chain is broken.
u16 Dos::Allocate(u16 paragraphs, u16 owner) {
  MergeFree();
  Memory& mem = m_.memory;
  for (u16 seg = kFirstMcb;;) {
    McbView block(mem, seg);
    if (!block.valid()) return 0;
    if (block.owner() == 0 && block.size() >= paragraphs) {
      block.Split(paragraphs);
      block.set_owner(owner);
      return u16(seg + 1);
    }
    if (block.type() == kMcbLast) return 0;
    seg = block.next();
  }
}

u16 Dos::LargestFree() const {
  const_cast<Dos*>(this)->MergeFree();
  u16 largest = 0;
  for (u16 seg = kFirstMcb;;) {
    McbView block(m_.memory, seg);
    if (!block.valid()) return largest;
    if (block.owner() == 0) largest = std::max(largest, block.size());
    if (block.type() == kMcbLast) return largest;
    seg = block.next();
  }
}

// Only marks the block free; neighbours are joined by the next Allocate, LargestFree or growing
// Resize.
void Dos::Free(u16 segment) {
  McbView(m_.memory, u16(segment - 1)).set_owner(0);
}

// Returns 0 or a DOS error: 9 for a bad block, 8 for too little memory. The block never moves, so
// it can grow only into a free block right after it: 80 paragraphs with 30 free behind them reach
// 80 + 30 + 1 = 111 at most.
u16 Dos::Resize(u16 segment, u16 paragraphs) {
  Memory& mem = m_.memory;
  McbView block(mem, u16(segment - 1));
  if (!block.valid()) return 9;
  if (paragraphs > block.size()) {
    MergeFree();
    McbView next(mem, block.next());
    if (block.type() == kMcbLast || next.owner() != 0 ||
        block.size() + next.size() + 1 < paragraphs) {
      return 8;
    }
    block.set_size(u16(block.size() + next.size() + 1));
    block.set_type(next.type());
  }
  block.Split(paragraphs);
  return 0;
}

void Dos::FreeBlocksOf(u16 owner) {
  for (u16 seg = kFirstMcb;;) {
    McbView block(m_.memory, seg);
    if (!block.valid()) return;
    if (block.owner() == owner) block.set_owner(0);
    if (block.type() == kMcbLast) return;
    seg = block.next();
  }
}

}  // namespace pc
