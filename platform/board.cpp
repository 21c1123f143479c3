/*
 * Connects the devices to one port map and supplies the time, taken from a counter or from the
 * host's clock.
 */
#include "platform/board.h"

#include <chrono>

namespace pc {

namespace {

// A steady clock does not jump when the host's time of day is changed.
int64_t WallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Board::Board(TimeMode time, Adapter adapter) : video(adapter), time_(time) {
  realStartNs_ = WallNs();
  pic.AttachTo(ports);
  pit.AttachTo(ports);
  keyboard.AttachTo(ports);
  speaker.AttachTo(ports);
  video.AttachTo(ports);
}

int64_t Board::NowNs() const {
  return time_ == TimeMode::kVirtual ? virtualNs_ : WallNs() - realStartNs_;
}

}  // namespace pc
