#include "host/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "host/signal_free_thread.h"

namespace host {

TerminalWriter::TerminalWriter(int fd) : fd_(fd) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  // A description of the terminal of its own that never blocks, for the writes made at once:
  // the one the host was given is shared with the user's shell, whose flags stay as they are.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  atOnceFd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

TerminalWriter::~TerminalWriter() {
  if (thread_.joinable()) {
    Drain();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
  if (atOnceFd_ >= 0) close(atOnceFd_);
}

void TerminalWriter::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  std::unique_lock lock(mutex_);
  if (waiting_.empty() && !writing_ && bytes.size() <= kAtOnce) {
    // Nothing is on its way: this goes first anyway (the lock keeps later writes behind it),
    // as much as the terminal takes now; the rest waits for the thread.
    if (atOnceFd_ >= 0) {
      while (!bytes.empty()) {
        const ssize_t n = write(atOnceFd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.remove_prefix(size_t(n));
      }
      if (bytes.empty()) return;
    } else {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & POLLOUT)) {
        WriteAll(bytes);
        return;
      }
    }
  }
  if (!thread_.joinable()) {
    // The first write that has to wait starts the thread.
    thread_ = StartSignalFreeThread([this] { Run(); });
  }
  waiting_.append(bytes);
  changed_.notify_all();
}

bool TerminalWriter::HasRoom() {
  std::lock_guard lock(mutex_);
  if (waiting_.size() + inWrite_ < kMaxWaiting) return true;
  wakeWanted_ = true;
  return false;
}

void TerminalWriter::TakeWake() {
  char buffer[64];
  while (wake_[0] >= 0 && read(wake_[0], buffer, sizeof buffer) > 0) {
  }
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
    inWrite_ = taken.size();
    lock.unlock();
    // Written in pieces, so that the room HasRoom asks about comes back as the terminal reads.
    std::string_view rest = taken;
    while (!rest.empty()) {
      const std::string_view piece = rest.substr(0, 64 << 10);
      WriteAll(piece);
      rest.remove_prefix(piece.size());
      lock.lock();
      inWrite_ = rest.size();
      if (wakeWanted_ && waiting_.size() + inWrite_ <= kMaxWaiting / 2) {
        wakeWanted_ = false;
        const char one = 1;
        if (wake_[1] >= 0 && write(wake_[1], &one, 1) < 0) {
          // The pipe is full: the loop has a wake waiting already.
        }
      }
      lock.unlock();
    }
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
