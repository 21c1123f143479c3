// Feeds the shell's output into the host's copy of its screen from a thread of its own, so that
// a flood's parsing runs beside the host's reading and writing rather than after it. Small
// pieces while nothing waits are fed at once, without a thread switch (a key's echo). Whoever
// reads the screen takes it through Synced, which waits until every piece written before is in.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "host/shell_screen.h"

namespace host {

class ShadowFeed {
 public:
  static constexpr size_t kAtOnce = 4096;  // fed by the caller when nothing waits

  explicit ShadowFeed(ShellScreen& screen) : screen_(screen) {}
  ~ShadowFeed();
  ShadowFeed(const ShadowFeed&) = delete;
  ShadowFeed& operator=(const ShadowFeed&) = delete;

  // The shell's output, in order; `endsInText` as ShellScreen::Write has it.
  void Write(std::string_view bytes, bool endsInText);
  // The screen with everything written so far in it.
  ShellScreen& Synced();

 private:
  void Run();

  ShellScreen& screen_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;             // pieces in a row wait as one
  bool waitingEndsInText_ = false;  // as the last of them does
  bool feeding_ = false;            // the thread is feeding what it took
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace host
