// The shell: a command (the user's own shell unless KESTRILO_COMMAND names another) running in a
// pseudo-terminal of the terminal's size (80 columns by 25 rows unless told). The host reads the
// shell's output from the nonblocking master side and writes keys to it; writes that the terminal
// cannot take yet are kept and sent when it is writable again, so the host's loop never blocks on
// the shell.
//
// Everything the forked process does between fork and exec is prepared beforehand (argument and
// environment arrays, the candidate paths of the command, the failure messages), so that it only
// calls async-signal-safe functions. A command that cannot be started is reported through a
// close-on-exec pipe: by the constructor, or with confirmLater by ConfirmStarted, so that the host
// can do its own start-up while the command's runs. The host says so on its own standard error
// once the terminal is given back.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The pseudo-terminal or the shell's process could not be created.
class PtyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command could not be started: what() names it and says why; status is what a shell would
// give (127 not found, 126 found but not runnable).
class CommandStartError : public PtyError {
 public:
  CommandStartError(const std::string& message, int exitStatus)
      : PtyError(message), status(exitStatus) {}
  int status;
};

struct ShellPtyOptions {
  std::vector<std::string> argv;           // empty: $SHELL, or /bin/sh without one
  std::string term = "xterm-256color";     // TERM for the shell; empty keeps the host's
  std::map<std::string, std::string> env;  // added to (or replacing) the host's environment
  int columns = 0, rows = 0;               // the terminal's size; 0 for 80x25
  bool confirmLater = false;  // the constructor does not wait for the exec: see ConfirmStarted
};

class ShellPty {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Starts the command; throws CommandStartError when it cannot be run (unless confirmLater),
  // PtyError when no terminal or process can be made.
  explicit ShellPty(const ShellPtyOptions& options = {});
  // Closes the terminal, sends the shell's process group SIGHUP and reaps the shell (SIGKILL if
  // it has not ended half a second later).
  ~ShellPty();
  ShellPty(const ShellPty&) = delete;
  ShellPty& operator=(const ShellPty&) = delete;

  // Waits until the command has been exec'd, or throws CommandStartError (the shell reaped and
  // the terminal closed) when it could not be. Nothing to wait for after the first call, nor
  // when the constructor did it.
  void ConfirmStarted();

  int fd() const { return master_; }
  pid_t pid() const { return pid_; }

  // Reads the shell's output: the byte count, 0 when nothing is waiting, -1 once the shell's side
  // of the terminal is closed (every process on it has ended) or on an error.
  ssize_t Read(char* buffer, size_t size);

  // Queues bytes for the shell and sends as much as the terminal takes now.
  void Write(std::string_view bytes);
  // Sends more of the queued bytes; call when fd() is writable.
  void Flush();
  // True while queued bytes wait for the terminal to become writable.
  bool WantsWrite() const { return !pending_.empty(); }

  // The exit status once the shell has ended (128 + the signal number when a signal ended it;
  // -1 when something else reaped it), else nothing. Never blocks.
  std::optional<int> Exited();
  // As Exited, but waits up to timeoutMs for the shell to end.
  std::optional<int> WaitForExit(int timeoutMs);

 private:
  int master_ = -1;
  int reportFd_ = -1;  // the start report's read end, until ConfirmStarted has read it
  int pidFd_ = -1;     // becomes readable when the shell ends; -1 where the kernel has none
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string pending_;
};

}  // namespace host
