// The terminal's input modes outside a popup are the ones the shell asked for:
// its output reaches the terminal as it stands, so the terminal encodes every key, paste and
// mouse report as the shell expects and the host passes the bytes on untouched. This follows
// the shell's output for those modes (application cursor keys and keypad, mouse reporting and
// its encodings, focus events, bracketed paste, the keyboard protocol flags it pushes, pops and
// sets), so that the host knows how keys come, and writes to the terminal only for a popup and
// at the end.
//
// While a popup is shown, the modes that make the terminal send reports the popup has no use for
// (mouse, focus, bracketed paste) are off; they come back when it hides.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace host {

class InputModes {
 public:
  using Writer = std::function<void(std::string_view)>;
  explicit InputModes(Writer toTerminal) : write_(std::move(toTerminal)) {}

  // Bytes the shell wrote to its terminal, split anywhere.
  void Observe(std::string_view output);
  void SetPopupShown(bool shown);
  // Turns off what the shell turned on and is still on: at the end.
  void Restore();
  // X10 mouse reports carry UTF-8 coordinates.
  bool mouseUtf8() const { return On(1005); }
  // Whether the shell asked for the keyboard protocol's flags (pushed or set).
  bool keyboardProtocol() const { return pushedFlags_ > 0 || setFlags_ != 0; }

 private:
  enum class State { kGround, kEsc, kCsi, kOsc, kOscEsc, kString, kStringEsc };
  bool On(int mode) const;
  void Forget();  // the shell reset the terminal, which turned every mode off itself
  void OnCsi();
  void SetMode(int mode, bool on);

  Writer write_;
  State state_ = State::kGround;
  std::string seq_;  // the sequence being read, from its introducer on
  std::map<int, bool> modes_;
  bool keypadApplication_ = false;
  int pushedFlags_ = 0;  // keyboard protocol entries the shell pushed and has not popped
  int setFlags_ = 0;     // the flags it last set
  bool popupShown_ = false;
};

}  // namespace host
