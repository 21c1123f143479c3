// The user's terminal: the one place that talks to it. Raw input, the keyboard protocol that
// reports key releases where the terminal has it, and giving the modes back as they were on the
// way out, whatever the way out is. The shell's output reaches the terminal as it stands, so what
// the shell drew last stays there, as after a plain shell.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "host/terminal_writer.h"

namespace host {

// Why the host cannot draw on the terminal that TERM names (unset, or "dumb"), or nothing.
std::optional<std::string> UnsupportedTerminal();

class Terminal {
 public:
  Terminal(int inFd, int outFd) : in_(inFd), out_(outFd), writer_(outFd) {}
  ~Terminal() { Leave(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw mode, and the question whether the terminal can report key releases, whose answer
  // AwaitAnswers takes (the host starts up meanwhile). False when not a terminal.
  bool Enter();
  // Waits for the answer, up to 50 ms after Enter asked. Keys typed meanwhile are kept in
  // `early`.
  void AwaitAnswers(KeyDecoder& decoder, std::vector<InputEvent>& early);
  // A slow terminal's answers that come after the wait: they are the host's, and taken out of
  // the input (the first answer to the device attributes ends them; the terminal answers in
  // order, before any question the shell asks later).
  void TakeLateAnswers(std::vector<InputEvent>& events);
  void Leave();
  // For a stop (SIGTSTP): gives the terminal back as Leave does. Resume takes it again after the
  // continue, also after a stop the host could not see coming (SIGSTOP): raw mode, and key
  // releases if they were on.
  void Suspend();
  void Resume();
  // Never waits for the terminal (see HasRoom).
  void Write(std::string_view bytes);
  // Whether the terminal has taken enough of what was written to be given more of the shell's
  // output; when not, writerWakeFd becomes readable once it has (TakeWriterWake empties it).
  bool HasRoom() { return writer_.HasRoom(); }
  int writerWakeFd() const { return writer_.WakeFd(); }
  void TakeWriterWake() { writer_.TakeWake(); }
  // Columns and rows, or 0 and 0 when unknown.
  std::pair<int, int> Size() const;
  // Whether the terminal speaks the keyboard protocol that reports key releases.
  bool keyboardProtocol() const { return keyboardProtocol_; }
  // Pushes the protocol's flags for releases (where the terminal has it), or pops them again.
  void SetKeyReleases(bool on);
  bool releasesReported() const { return kittyPushed_; }
  int inFd() const { return in_; }

 private:
  int in_, out_;
  TerminalWriter writer_;
  int64_t answersDueMs_ = 0;
  bool answersLate_ = false;
  bool entered_ = false;
  bool keyboardProtocol_ = false;
  bool kittyPushed_ = false;
  termios saved_{};
  bool suspended_ = false;
  bool releasesBeforeSuspend_ = false;
  bool MakeRaw();
};

}  // namespace host
