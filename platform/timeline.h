// A timeline of outside events for the machine: each action runs at the first bus point at or
// after its virtual time, in the order of (time, order of scheduling). Scripts and tests put key
// presses, screen dumps and checks on it; the machine jumps to the next one when it only waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/machine.h"

namespace pc {

class Timeline : public EventSource {
 public:
  void At(int64_t ns, std::function<void()> action) {
    events_.emplace(std::make_pair(ns, sequence_++), std::move(action));
  }
  bool Empty() const { return events_.empty(); }
  int64_t NextEventNs() override {
    return events_.empty() ? INT64_MAX : events_.begin()->first.first;
  }
  void RunDue(int64_t nowNs) override {
    if (running_) return;  // an action that itself reaches a bus point does not run the next one
    running_ = true;
    while (!events_.empty() && events_.begin()->first.first <= nowNs) {
      auto action = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      action();
    }
    running_ = false;
  }

 private:
  std::map<std::pair<int64_t, uint64_t>, std::function<void()>> events_;
  uint64_t sequence_ = 0;
  bool running_ = false;
};

inline constexpr int64_t kMs = 1000000;

}  // namespace pc
