#include "host/shadow_feed.h"

#include <utility>

#include "host/signal_free_thread.h"

namespace host {

ShadowFeed::~ShadowFeed() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ShadowFeed::Write(std::string_view bytes, bool endsInText) {
  if (bytes.empty()) return;
  std::unique_lock lock(mutex_);
  if (waiting_.empty() && !feeding_ && bytes.size() <= kAtOnce) {
    // Nothing is on its way: this goes in now (the lock keeps the thread out meanwhile).
    screen_.Write(bytes, endsInText);
    return;
  }
  if (!thread_.joinable()) {
    thread_ = StartSignalFreeThread([this] { Run(); });
  }
  // Pieces in a row are fed as one, ending in text or not as the last one does.
  waiting_.append(bytes);
  waitingEndsInText_ = endsInText;
  changed_.notify_all();
}

ShellScreen& ShadowFeed::Synced() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !feeding_; });
  return screen_;
}

void ShadowFeed::Run() {
  std::string taken;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stop_; });
    if (waiting_.empty()) return;  // stopping, all fed
    taken.clear();
    std::swap(taken, waiting_);
    const bool endsInText = waitingEndsInText_;
    feeding_ = true;
    lock.unlock();
    screen_.Write(taken, endsInText);
    lock.lock();
    feeding_ = false;
    changed_.notify_all();
  }
}

}  // namespace host
