// The video adapter's registers that programs touch: the CGA mode control register at 3D8h
// (bit 5 turns blinking on), the status register at 3DAh (retrace bits that change as time goes
// on), and the EGA/VGA attribute controller's blink bit, which the BIOS sets.
#pragma once

#include <cstdint>

#include "platform/ports.h"
#include "platform/types.h"

namespace pc {

enum class Adapter { kMda, kCga, kEga, kMcga, kVga };

class VideoRegisters final : public PortDevice {
 public:
  explicit VideoRegisters(Adapter adapter) : adapter_(adapter) {}
  void AttachTo(PortMap& ports) {
    ports.Map(kModeControl, this);
    ports.Map(kStatus, this);
  }
  static constexpr u16 kModeControl = 0x3D8;
  static constexpr u16 kStatus = 0x3DA;

  u8 In(u16 port, int64_t nowNs) override {
    return port == kStatus ? u8((nowNs / 1000) & 0x09) : 0xFF;
  }
  void Out(u16 port, u8 value, int64_t) override {
    if (port == kModeControl) modeControl_ = value;
  }

  bool BlinkEnabled() const {
    switch (adapter_) {
      case Adapter::kCga:
      case Adapter::kMcga:
        return (modeControl_ & 0x20) != 0;
      case Adapter::kEga:
      case Adapter::kVga:
        return attributeBlink_;
      case Adapter::kMda:
        return true;
    }
    return true;
  }
  u8 modeControl() const { return modeControl_; }
  void set_attributeBlink(bool on) { attributeBlink_ = on; }

 private:
  Adapter adapter_;
  u8 modeControl_ = 0x29;
  bool attributeBlink_ = true;
};

}  // namespace pc
