// The 8259 interrupt controller in its PC set-up: IRQ n raises interrupt 8 + n, lower numbers
// win, and an IRQ waits while one of equal or higher priority is in service, until the end of
// interrupt (20h written to port 20h) clears the highest in-service bit.
#pragma once

#include "platform/ports.h"
#include "platform/types.h"

namespace pc {

class Pic final : public PortDevice {
 public:
  // Port 20h takes the end of interrupt; 21h is the mask of IRQs, one bit each.
  void AttachTo(PortMap& ports) {
    ports.Map(0x20, this);
    ports.Map(0x21, this);
  }
  u8 In(u16 port, int64_t) override { return port == 0x21 ? mask_ : 0; }
  void Out(u16 port, u8 value, int64_t) override {
    if (port == 0x21)
      mask_ = value;
    else if (value == 0x20)
      EndOfInterrupt();
  }
  void Raise(int irq) { requested_ |= u8(1 << irq); }
  // The IRQ that would be delivered now, or -1.
  int Pending() const {
    for (int irq = 0; irq < 8; ++irq) {
      const u8 bit = u8(1 << irq);
      if (inService_ & bit) return -1;  // this one and every lower priority waits
      if ((requested_ & bit) && !(mask_ & bit)) return irq;
    }
    return -1;
  }
  // Moves the IRQ from requested to in service, as the CPU's acknowledge cycle does.
  void Acknowledge(int irq) {
    requested_ &= u8(~(1 << irq));
    inService_ |= u8(1 << irq);
  }
  void EndOfInterrupt() {
    for (int irq = 0; irq < 8; ++irq) {
      if (inService_ & (1 << irq)) {
        inService_ &= u8(~(1 << irq));
        return;
      }
    }
  }
  bool InService(int irq) const { return (inService_ & (1 << irq)) != 0; }
  bool Requested(int irq) const { return (requested_ & (1 << irq)) != 0; }
  u8 mask() const { return mask_; }
  void set_mask(u8 m) { mask_ = m; }

 private:
  u8 requested_ = 0;
  u8 inService_ = 0;
  u8 mask_ = 0;
};

}  // namespace pc
