#include "host/terminal_writer.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host {

TerminalWriter::TerminalWriter(int fd) : fd_(fd) {}

TerminalWriter::~TerminalWriter() {
  if (!thread_.joinable()) return;
  Drain();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TerminalWriter::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  std::unique_lock lock(mutex_);
  if (waiting_.empty() && !writing_ && bytes.size() <= kAtOnce) {
    // Nothing is on its way: this goes first anyway (the lock keeps later writes behind it).
    WriteAll(bytes);
    return;
  }
  if (!thread_.joinable()) {
    // The first write that has to wait starts the thread. It takes no signals: the host's
    // handlers run on the main thread, where its loop looks at what they set.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
  waiting_.append(bytes);
  changed_.notify_all();
}

void TerminalWriter::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void TerminalWriter::Run() {
  std::string taken;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stop_; });
    if (waiting_.empty()) return;  // stopping, all written
    taken.clear();
    std::swap(taken, waiting_);
    writing_ = true;
    changed_.notify_all();  // room for more
    lock.unlock();
    WriteAll(taken);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

void TerminalWriter::WriteAll(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;  // the terminal is gone (or this host is in the background): it is not shown
    }
    bytes.remove_prefix(size_t(n));
  }
}

}  // namespace host
