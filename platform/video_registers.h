// The video adapter's registers that programs touch: the CGA mode control register at 3D8h
// (bit 5 turns blinking on), the status register at 3DAh (retrace bits that change as time goes
// on), and the EGA/VGA attribute controller at 3C0h, an index write then a data write, whose
// mode control register (index 10h) has the blink bit (bit 3). Reading 3DAh sets the controller
// back to expect an index.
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
    ports.Map(kAttribute, this);
    ports.Map(kModeControl, this);
    ports.Map(kStatus, this);
  }
  static constexpr u16 kAttribute = 0x3C0;
  static constexpr u16 kModeControl = 0x3D8;
  static constexpr u16 kStatus = 0x3DA;
  static constexpr u8 kAttributeModeControl = 0x10;
  static constexpr u8 kAttributeBlink = 0x08;

  u8 In(u16 port, int64_t nowNs) override {
    if (port != kStatus) return 0xFF;
    attributeData_ = false;
    return u8((nowNs / 1000) & 0x09);
  }
  void Out(u16 port, u8 value, int64_t) override {
    if (port == kModeControl) {
      modeControl_ = value;
    } else if (port == kAttribute) {
      if (!attributeData_) {
        attributeIndex_ = value & 0x1F;
      } else if (attributeIndex_ == kAttributeModeControl) {
        attributeBlink_ = (value & kAttributeBlink) != 0;
      }
      attributeData_ = !attributeData_;
    }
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
  u8 attributeIndex_ = 0;
  bool attributeData_ = false;  // the next write to 3C0h is data, not an index
};

}  // namespace pc
