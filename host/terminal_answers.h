// Which of the terminal's answers the host's input is owed. The shell's questions go to the
// terminal, and the terminal's answers come back among the keys: a cursor position report
// (CSI 1;5R) has the very bytes of an old Ctrl+F3, a window size report or a status report
// those of a key the PC lacks. Watching the questions in the shell's output tells which answers
// to expect, so that they go to the shell untouched, in order, also while a popup is shown,
// and never become scan codes.
//
// A terminal answers in the order it was asked and ignores what it does not know: an answer
// ends the wait for every question asked before its own. A question left unanswered is
// forgotten after kAnswerWaitMs, so that a key with an answer's bytes typed much later is a key
// again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class TerminalAnswers {
 public:
  // The longest a question waits for its answer.
  static constexpr int64_t kAnswerWaitMs = 5000;
  // Questions waiting at most; a shell that asks without end forgets its oldest.
  static constexpr size_t kMostWaiting = 256;

  enum class Kind {
    kCursorPosition,       // CSI 6n, CSI ? 6n: CSI r ; c R
    kStatus,               // CSI 5n: CSI 0n
    kDeviceAttributes,     // CSI c: CSI ? ... c
    kSecondaryAttributes,  // CSI > c: CSI > ... c
    kTertiaryAttributes,   // CSI = c: DCS ! | ... ST
    kKeyboardFlags,        // CSI ? u: CSI ? flags u
    kMode,                 // CSI ? n $ p: CSI ? n ; v $ y
    kWindow,               // CSI 14t, 18t and the like: CSI 4 ; h ; w t
    kVersion,              // CSI > q: DCS > | ... ST
    kSetting,              // DCS $ q ... ST: DCS 1 $ r ... ST
    kCapability,           // DCS + q name ST: DCS 1 + r ... ST, one for each name
    kColour,               // OSC 4 ; n ; ? and OSC 10-19 ; ?, one for each question mark
    kClipboard,            // OSC 52 ; c ; ?
  };

  // The shell's output as it goes to the terminal (split anywhere), written at nowMs.
  void OnShellOutput(std::string_view bytes, int64_t nowMs);
  // Whether the bytes of one input event are an answer the terminal owes the shell. If they
  // are, that question and those asked before it are answered.
  bool TakeAnswer(std::string_view raw, int64_t nowMs);
  // Questions still waiting for an answer at nowMs.
  size_t Waiting(int64_t nowMs) const;
  // Those of them of one kind. A host that asks the terminal a question of its own (where the
  // cursor is) knows so how many answers of that kind come first and are the shell's.
  size_t Owed(Kind kind, int64_t nowMs) const;

  // What an answer's bytes answer, if they are an answer at all.
  static std::optional<Kind> AnswerKind(std::string_view raw);

 private:
  enum class State { kGround, kEsc, kCsi, kOsc, kDcs, kStringEsc };
  struct Question {
    Kind kind;
    int64_t askedMs;
  };
  void Ask(Kind kind, int count = 1);
  void OnCsi();
  void OnString();
  void Forget(int64_t nowMs);

  State state_ = State::kGround;
  State stringState_ = State::kOsc;  // which string an ESC inside it belongs to
  std::string seq_;                  // the sequence being read, after its introducer
  bool seqTooLong_ = false;
  int64_t nowMs_ = 0;
  std::deque<Question> waiting_;
};

}  // namespace host
