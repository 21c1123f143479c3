// The board under the CPU: the clock and the devices, each decoding its own I/O ports. Nothing
// here knows the BIOS, DOS or any program; they reach the devices through the ports, as on a PC.
#pragma once

#include <cstdint>

#include "platform/keyboard_controller.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "platform/video_registers.h"

namespace pc {

enum class TimeMode { kVirtual, kReal };

class Board {
 public:
  Board(TimeMode time, Adapter adapter);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The devices; the order is the order in which they are built.
  Pic pic;
  KeyboardController keyboard;
  Speaker speaker{keyboard};
  Pit pit{pic, speaker};
  VideoRegisters video;
  PortMap ports;

  // --- the clock ---
  // Virtual time moves only when told to; real time is the wall clock since power on.
  TimeMode time() const { return time_; }
  bool virtualTime() const { return time_ == TimeMode::kVirtual; }
  int64_t NowNs() const;
  // Virtual time only: moves the clock on by ns, or to at least atNs.
  void Step(int64_t ns) { virtualNs_ += ns; }
  void MoveTo(int64_t atNs) {
    if (atNs > virtualNs_) virtualNs_ = atNs;
  }
  // Real time only: the clock skips ns of wall time, such as the time a stopped host was not
  // running, so that it goes on from where it stopped.
  void SkipRealTime(int64_t ns) { realStartNs_ += ns; }

  u8 In(u16 port) { return ports.In(port, NowNs()); }
  void Out(u16 port, u8 value) { ports.Out(port, value, NowNs()); }

 private:
  TimeMode time_;
  int64_t virtualNs_ = 0;
  int64_t realStartNs_ = 0;
};

}  // namespace pc
