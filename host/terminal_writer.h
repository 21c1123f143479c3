// Writes to the user's terminal from a thread of its own, in order, so that the host goes on
// reading the shell and the keys while the terminal takes a flood. Write never waits: the host
// asks HasRoom before it reads more of the shell's output, and a terminal that stops reading
// holds the shell up (through its pseudo-terminal) rather than the host. WakeFd becomes readable
// when there is room again. Small writes while nothing waits go out at once, from the caller,
// without a thread switch (a key's echo), as long as the terminal can take them.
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
  static constexpr size_t kMaxWaiting = 1 << 20;  // past this, HasRoom says no
  static constexpr size_t kAtOnce = 4096;         // written by the caller when nothing waits

  explicit TerminalWriter(int fd);
  ~TerminalWriter();  // writes what waits first
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  void Write(std::string_view bytes);
  // Whether less than kMaxWaiting bytes wait; when not, WakeFd is made readable once they are
  // down to half of it.
  bool HasRoom();
  // A descriptor to poll for the room HasRoom found missing; read it empty with TakeWake.
  int WakeFd() const { return wake_[0]; }
  void TakeWake();
  // Returns once everything written before is on the terminal (or the terminal is gone).
  void Drain();

 private:
  void Run();
  void WriteAll(std::string_view bytes) const;

  const int fd_;
  int atOnceFd_ = -1;  // the same terminal, opened anew without blocking
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;
  bool writing_ = false;  // the thread is writing what it took
  size_t inWrite_ = 0;    // how much it took
  bool wakeWanted_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace host
