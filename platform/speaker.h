// The PC speaker behind port 61h: bits 0 and 1 gate timer channel 2 onto it, at the frequency
// the timer gives. Port 61h's bit 7 also tells the keyboard it may send on, so the port holds the
// keyboard controller too. Every tone is kept in a log so that tests and the host can hear it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/keyboard_controller.h"
#include "platform/ports.h"
#include "platform/types.h"

namespace pc {

struct Tone {
  int64_t startNs;
  int64_t endNs;  // -1 while it sounds
  int frequencyHz;
};

class Speaker final : public PortDevice {
 public:
  static constexpr int kTimerHz = 1193182;

  explicit Speaker(KeyboardController& keyboard) : keyboard_(keyboard) {}
  void AttachTo(PortMap& ports) { ports.Map(0x61, this); }

  // Timer channel 2's count register: each byte as it is written, and the tone follows once
  // the count is whole.
  void set_count(u16 count) { count_ = count; }
  void CountLoaded(int64_t nowNs) { Update(nowNs); }
  u8 In(u16, int64_t) override { return port61_; }
  void Out(u16, u8 value, int64_t nowNs) override {
    if ((value & 0x80) && !(port61_ & 0x80)) keyboard_.Acknowledge();
    port61_ = value;
    gate_ = (value & 3) == 3;
    Update(nowNs);
  }

  bool Sounding() const { return !log_.empty() && log_.back().endNs < 0; }
  const std::vector<Tone>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  std::function<void(int frequencyHz)> onToneStart;

 private:
  void Update(int64_t nowNs) {
    const int hz = count_ ? kTimerHz / count_ : kTimerHz / 65536;
    if (Sounding() && (!gate_ || log_.back().frequencyHz != hz)) log_.back().endNs = nowNs;
    if (gate_ && !Sounding()) {
      if (log_.size() > 4096) log_.erase(log_.begin(), log_.begin() + 2048);
      log_.push_back({nowNs, -1, hz});
      if (onToneStart) onToneStart(hz);
    }
  }
  KeyboardController& keyboard_;
  u8 port61_ = 0;
  u16 count_ = 0;
  bool gate_ = false;
  std::vector<Tone> log_;
};

}  // namespace pc
