// The PC speaker: timer channel 2 gives the frequency (1193182 Hz divided by its count), port
// 61h bits 0 and 1 gate it. Every tone is kept in a log so that tests and the host can hear it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace pc {

struct Tone {
  int64_t startNs;
  int64_t endNs;  // -1 while it sounds
  int frequencyHz;
};

class Speaker {
 public:
  static constexpr int kTimerHz = 1193182;

  void WriteControl(u8 value) {
    if ((value & 0xC0) == 0x80) lowByteNext_ = true;  // channel 2, new count follows
  }
  void WriteCount(u8 value, int64_t nowNs) {
    if (lowByteNext_) {
      count_ = u16((count_ & 0xFF00) | value);
      lowByteNext_ = false;
    } else {
      count_ = u16((count_ & 0x00FF) | (value << 8));
      lowByteNext_ = true;
      Update(nowNs);
    }
  }
  void WritePort61(u8 value, int64_t nowNs) {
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
  u16 count_ = 0;
  bool lowByteNext_ = true;
  bool gate_ = false;
  std::vector<Tone> log_;
};

}  // namespace pc
