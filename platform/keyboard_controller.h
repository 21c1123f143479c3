// The keyboard controller: scan bytes queue up as the keyboard sends them; one at a time is
// latched at port 60h with IRQ1 raised, and the next follows once the latched byte has been read
// and its interrupt has ended.
#pragma once

#include <deque>

#include "platform/pic.h"
#include "platform/types.h"

namespace pc {

class KeyboardController {
 public:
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
