// The I/O port space of the board: each device registers the ports it decodes, and a read or a
// write reaches the device that owns the port. A port nobody decodes reads FFh and takes writes
// to nowhere, as on a PC's open bus. Ports are decoded in full: 420h is not 20h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace pc {

class PortDevice {
 public:
  virtual u8 In(u16 port, int64_t nowNs) = 0;
  virtual void Out(u16 port, u8 value, int64_t nowNs) = 0;

 protected:
  ~PortDevice() = default;
};

class PortMap {
 public:
  PortMap() { slots_.fill({}); }
  // The device decodes `port`, which must lie below 400h; the last one mapped wins.
  void Map(u16 port, PortDevice* device) { slots_[port & kMask] = {port, device}; }
  u8 In(u16 port, int64_t nowNs) {
    PortDevice* device = Owner(port);
    return device ? device->In(port, nowNs) : 0xFF;
  }
  void Out(u16 port, u8 value, int64_t nowNs) {
    if (PortDevice* device = Owner(port)) device->Out(port, value, nowNs);
  }

 private:
  static constexpr u16 kMask = 0x3FF;
  struct Slot {
    u16 port = 0;
    PortDevice* device = nullptr;
  };
  PortDevice* Owner(u16 port) const {
    const Slot& slot = slots_[port & kMask];
    return slot.port == port ? slot.device : nullptr;
  }
  std::array<Slot, kMask + 1> slots_;
};

}  // namespace pc
