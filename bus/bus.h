// The PC as the program sees it: the registers, software interrupts, segment:offset memory, the
// I/O ports, the interrupt flag and far calls. Nothing else of the machine is visible through it.
//
// Every operation is one that real instructions do: an INT with the registers loaded before and
// read after it (the caller's own block of registers, which the call loads into the CPU and
// stores back into when it returns; nothing else ever writes it), MOV through a segment register,
// IN and OUT, CLI and STI, a far CALL, and PUSHF followed by a far CALL for chaining to an
// interrupt handler that returns with IRET. Vectors are read and set through DOS (INT 21h functions
// 35h and 25h) like any other service. So the same program code runs on the model of the PC and,
// built for real mode, on a PC.
//
// The interface has no heap, strings, exceptions or run-time type information, and its destructor
// is protected: nobody deletes a bus through it. On the model a call may also never return: DOS's
// terminate and stay-resident, a fault and the host quitting unwind the program's frames with an
// exception thrown from inside the call. The program keeps nothing that such an unwind would have
// to give back.
#pragma once

#include "bus/registers.h"
#include "bus/types.h"

namespace pc {

class Bus {
 public:
  // --- the CPU ---
  // Each call takes its inputs from `r` and leaves its outputs there, the flags it returned with
  // included. An interrupt may come before the call and right after it returns, before the caller
  // reads `r`: a block of the caller's own (built where the call stands) is what keeps the
  // answer.
  // INT n: flags, CS and IP pushed, IF and TF cleared, the handler of vector n called.
  virtual void Int(u8 n, Registers& r) = 0;
  // A far CALL to a procedure that returns with RETF.
  virtual void CallFar(FarPtr target, Registers& r) = 0;
  // PUSHF with IF set, then a far CALL: how a handler chains to the handler it replaced, which
  // returns with IRET. The interrupt flag is what it was before afterwards.
  virtual void CallAsInterrupt(FarPtr target, Registers& r) = 0;
  virtual void Cli() = 0;
  virtual void Sti() = 0;
  virtual bool InterruptsEnabled() const = 0;

  // --- memory: the offset wraps inside its segment, words are little-endian ---
  virtual u8 Read8(u16 segment, u16 offset) const = 0;
  virtual void Write8(u16 segment, u16 offset, u8 value) = 0;
  virtual u16 Read16(u16 segment, u16 offset) const = 0;
  virtual void Write16(u16 segment, u16 offset, u16 value) = 0;

  // --- I/O ports ---
  virtual u8 In(u16 port) = 0;
  virtual void Out(u16 port, u8 value) = 0;

  // --- faults of the program ---
  // The program found itself about to do something that cannot be right, such as overrunning one
  // of its own buffers. The model stops with `message`; a PC has nobody to tell, so there the call
  // returns and the caller leaves the operation undone.
  virtual void Fault(const char* message) = 0;

 protected:
  Bus() = default;
  Bus(const Bus&) = default;
  Bus& operator=(const Bus&) = default;
  ~Bus() = default;
};

}  // namespace pc
