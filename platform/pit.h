// The 8253/8254 timer: channel 0 counts the 1193182 Hz clock down from 65536 and raises IRQ 0
// each time it wraps, 18.2 times a second; channel 2 divides the same clock for the speaker. Ports
// 40h-42h are the channels' counters, 43h the mode register. The tick times are exact: the n-th
// tick comes at n * 65536 / 1193182 seconds, in whole microseconds.
#pragma once

#include <cstdint>

#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/types.h"

namespace pc {

class Pit final : public PortDevice {
 public:
  static constexpr int kClockHz = 1193182;

  Pit(Pic& pic, Speaker& speaker) : pic_(pic), speaker_(speaker) {}
  void AttachTo(PortMap& ports) {
    for (u16 port = 0x40; port <= 0x43; ++port) ports.Map(port, this);
  }

  // The time of the n-th timer interrupt since power on.
  static int64_t TickTimeNs(uint64_t n) {
    // Whole multiples of the clock rate apart, so that the product cannot overflow however long
    // the machine runs.
    const uint64_t whole = n / kClockHz, part = n % kClockHz;
    return int64_t(whole * 65536000000ULL + part * 65536000000ULL / kClockHz) * 1000;
  }
  // The number of ticks due at or before nowNs.
  static uint64_t TicksBy(int64_t nowNs) {
    if (nowNs < TickTimeNs(1)) return 0;
    // A first guess from the rate, then exact by the tick times themselves.
    uint64_t n = uint64_t(double(nowNs) / (65536e9 / kClockHz));
    while (n > 0 && TickTimeNs(n) > nowNs) --n;
    while (TickTimeNs(n + 1) <= nowNs) ++n;
    return n;
  }

  // Ticks raised since power on; a tick counted in a batch counts here too.
  uint64_t ticks() const { return ticks_; }
  void CountTicks(uint64_t n) { ticks_ += n; }
  // Raises IRQ 0 for the ticks due by nowNs. Ticks that come while the last one is still
  // requested fold into it, as they do on a PC; returns whether any came.
  bool Advance(int64_t nowNs) {
    bool any = false;
    while (TickTimeNs(ticks_ + 1) <= nowNs) {
      any = true;
      ++ticks_;
      pic_.Raise(0);
      // A machine that fell far behind (a stopped host) catches up with one interrupt.
      if (TickTimeNs(ticks_ + 1) <= nowNs - 1000000000) ticks_ = uint64_t(nowNs / TickTimeNs(1));
    }
    return any;
  }

  u8 In(u16, int64_t) override { return 0xFF; }  // the counters are not read back here
  void Out(u16 port, u8 value, int64_t nowNs) override {
    if (port == 0x43) {
      if ((value & 0xC0) == 0x80) lowByteNext_ = true;  // channel 2, new count follows
    } else if (port == 0x42) {
      if (lowByteNext_) {
        count2_ = u16((count2_ & 0xFF00) | value);
        lowByteNext_ = false;
        speaker_.set_count(count2_);
      } else {
        count2_ = u16((count2_ & 0x00FF) | (value << 8));
        lowByteNext_ = true;
        speaker_.set_count(count2_);
        speaker_.CountLoaded(nowNs);
      }
    }
  }

 private:
  Pic& pic_;
  Speaker& speaker_;
  uint64_t ticks_ = 0;
  u16 count2_ = 0;
  bool lowByteNext_ = true;
};

}  // namespace pc
