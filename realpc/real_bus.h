// The bus with real instructions: the PC itself, as the program's code sees it when it runs in
// real mode. Memory through segment registers, INT and far calls with the registers in and out,
// IN and OUT, CLI and STI.
#pragma once

#include "bus/bus.h"

namespace realpc {

class RealBus final : public pc::Bus {
 public:
  RealBus() = default;

  void Int(pc::u8 n, pc::Registers& r) override;
  void CallFar(pc::FarPtr target, pc::Registers& r) override;
  void CallAsInterrupt(pc::FarPtr target, pc::Registers& r) override;
  void Cli() override;
  void Sti() override;
  bool InterruptsEnabled() const override;

  pc::u8 Read8(pc::u16 segment, pc::u16 offset) const override;
  void Write8(pc::u16 segment, pc::u16 offset, pc::u8 value) override;
  pc::u16 Read16(pc::u16 segment, pc::u16 offset) const override;
  void Write16(pc::u16 segment, pc::u16 offset, pc::u16 value) override;

  pc::u8 In(pc::u16 port) override;
  void Out(pc::u16 port, pc::u8 value) override;

  // A PC has nobody to tell: the caller leaves the operation undone.
  void Fault(const char*) override {}
};

}  // namespace realpc
