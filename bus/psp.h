// A view over one program segment prefix: the 256 bytes that DOS puts before every program it
// loads. It reads and writes through the bus, so the program and the model's DOS see the same
// fields the same way.
#pragma once

#include "bus/bus.h"

namespace pc {

class PspView {
 public:
  static constexpr u16 kInt20 = 0x00;            // CD 20: INT 20h, the old way to end
  static constexpr u16 kMemoryTop = 0x02;        // the segment after the program's block
  static constexpr u16 kTerminateVector = 0x0A;  // INT 22h, 23h and 24h as they were before
  static constexpr u16 kBreakVector = 0x0E;      //   the program ran, put back when it ends
  static constexpr u16 kCriticalVector = 0x12;
  static constexpr u16 kParent = 0x16;       // the PSP of the program that started it
  static constexpr u16 kHandles = 0x18;      // the handle table: a file table index each
  static constexpr u16 kEnvironment = 0x2C;  // the segment of its environment block
  static constexpr u16 kHandleCount = 0x32;  // the size of the handle table in use
  static constexpr u16 kHandleTable = 0x34;  // and where it is
  static constexpr u16 kTailLength = 0x80;   // the command tail: a length byte,
  static constexpr u16 kTail = 0x81;         //   the text, and a carriage return
  static constexpr int kHandleSlots = 20;
  static constexpr int kTailMax = 126;
  static constexpr u8 kClosed = 0xFF;

  PspView(Bus& bus, u16 segment) : bus_(bus), seg_(segment) {}
  u16 segment() const { return seg_; }

  u16 memoryTop() const { return bus_.Read16(seg_, kMemoryTop); }
  void set_memoryTop(u16 top) { bus_.Write16(seg_, kMemoryTop, top); }
  u16 parent() const { return bus_.Read16(seg_, kParent); }
  void set_parent(u16 psp) { bus_.Write16(seg_, kParent, psp); }
  u16 environment() const { return bus_.Read16(seg_, kEnvironment); }
  void set_environment(u16 segment) { bus_.Write16(seg_, kEnvironment, segment); }
  // The file table index of handle n, or kClosed.
  u8 handle(int n) const { return bus_.Read8(seg_, u16(kHandles + n)); }
  void set_handle(int n, u8 index) { bus_.Write8(seg_, u16(kHandles + n), index); }
  // One of the saved vectors, by its offset above.
  FarPtr savedVector(u16 at) const {
    return FarPtr{bus_.Read16(seg_, u16(at + 2)), bus_.Read16(seg_, at)};
  }
  void set_savedVector(u16 at, FarPtr p) {
    bus_.Write16(seg_, at, p.offset);
    bus_.Write16(seg_, u16(at + 2), p.segment);
  }
  void set_handleTable(u16 count, FarPtr table) {
    bus_.Write16(seg_, kHandleCount, count);
    bus_.Write16(seg_, kHandleTable, table.offset);
    bus_.Write16(seg_, u16(kHandleTable + 2), table.segment);
  }
  // The command tail: its length and its characters.
  int tailLength() const { return bus_.Read8(seg_, kTailLength); }
  char tailChar(int i) const { return char(bus_.Read8(seg_, u16(kTail + i))); }
  // Stores the tail, cut to what fits, with its closing carriage return.
  template <typename Text>
  void set_tail(const Text& text) {
    const int length = int(text.size()) < kTailMax ? int(text.size()) : kTailMax;
    bus_.Write8(seg_, kTailLength, u8(length));
    for (int i = 0; i < length; ++i) bus_.Write8(seg_, u16(kTail + i), u8(text[i]));
    bus_.Write8(seg_, u16(kTail + length), 0x0D);
  }
  void set_int20() { bus_.Write16(seg_, kInt20, 0x20CD); }

 private:
  Bus& bus_;
  u16 seg_;
};

}  // namespace pc
