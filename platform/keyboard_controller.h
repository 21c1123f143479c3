// The keyboard controller: scan bytes queue up as the keyboard sends them; one at a time is
// latched at port 60h with IRQ1 raised, and the next follows once the latched byte has been read
// and its interrupt has ended.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/types.h"

namespace pc {

class KeyboardController final : public PortDevice {
 public:
  // Port 60h: the latched scan byte. (Port 61h, through which the BIOS acknowledges it, is the
  // speaker's port; it passes the pulse on.)
  void AttachTo(PortMap& ports) { ports.Map(0x60, this); }
  u8 In(u16, int64_t) override { return ReadData(); }
  void Out(u16, u8, int64_t) override {}
  void Send(u8 scanByte) { queue_.push_back(scanByte); }
  u8 ReadData() {
    read_ = true;
    return latch_;
  }
  // Port 61h bit 7 pulsed: the keyboard may send on.
  void Acknowledge() { acknowledged_ = true; }
  // Called at every bus point.
  void Service(Pic& pic) {
    if (queue_.empty()) return;
    if (latched_ && !(read_ && !pic.InService(1) && !pic.Requested(1))) return;
    latch_ = queue_.front();
    queue_.pop_front();
    latched_ = true;
    read_ = false;
    acknowledged_ = false;
    pic.Raise(1);
  }
  bool Idle() const { return queue_.empty(); }
  size_t Queued() const { return queue_.size(); }
  bool acknowledged() const { return acknowledged_; }

 private:
  std::deque<u8> queue_;
  u8 latch_ = 0;
  bool latched_ = false;
  bool read_ = true;
  bool acknowledged_ = false;
};

}  // namespace pc
