// The shared frame of the interrupt handlers (handler_frame.inc): what a handler's C++ body
// gets to see of the interrupted program, and the state the entries share.
#pragma once

#include "realpc/cpu.h"

extern "C" {
// Where the nesting count is: -1 while no handler runs, 0 in the outermost one, more in
// handlers that interrupt it.
extern int16_t* handlerNestingCountAt;
// Where the far pointer (segment, then offset; the segment is the program's own) is that the
// outermost handler switches the stack to.
extern uint16_t* handlerOwnStackAt;
// The interrupted stack, while the outermost handler runs.
extern uint16_t handlerInterruptedSs;
extern uint32_t handlerInterruptedEsp;
}

namespace realpc {

// The nine words a handler entry saved, on the interrupted stack.
struct HandlerFrame {
  u16 segment;
  u16 offset;
  enum Word : u16 {
    kBp = 0,
    kEs = 2,
    kDs = 4,
    kDi = 6,
    kSi = 8,
    kDx = 10,
    kCx = 12,
    kBx = 14,
    kAx = 16,
    kIp = 18,
    kCs = 20,
    kFlags = 22
  };
  u16 Read(Word w) const { return Peek16(segment, u16(offset + w)); }
  // A register the interrupted program gets back when the handler returns.
  void Write(Word w, u16 value) const { Poke16(segment, u16(offset + w), value); }
};

}  // namespace realpc
