// The modelled CPU's registers: the block a program loads for a call (bus/registers.h), and the
// stack and code pointers that are the machine's own business.
#pragma once

#include "bus/registers.h"

namespace pc {

struct CpuRegisters : Registers {
  u16 sp = 0, ss = 0, cs = 0, ip = 0;
};

}  // namespace pc
