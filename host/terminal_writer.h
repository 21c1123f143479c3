// Writes to the user's terminal from a thread of its own, in order, so that the host goes on
// reading the shell while the terminal takes a flood: the shell is not held up by a terminal
// that draws slowly, up to a bound of bytes waiting. Small writes while nothing waits go out at
// once, from the caller, without a thread switch (a key's echo); the thread starts with the
// first write that does not.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class TerminalWriter {
 public:
  static constexpr size_t kMaxWaiting = 1 << 20;  // past this, Write waits for the terminal
  static constexpr size_t kAtOnce = 4096;         // written by the caller when nothing waits

  explicit TerminalWriter(int fd);
  ~TerminalWriter();  // writes what waits first
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  void Write(std::string_view bytes);
  // Returns once everything written before is on the terminal (or the terminal is gone).
  void Drain();

 private:
  void Run();
  void WriteAll(std::string_view bytes) const;

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;
  bool writing_ = false;  // the thread is writing what it took
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace host
