// Carries what the terminal sends to its two destinations: the modelled keyboard, which sees
// every key as make and break scan codes, and the shell, which gets the very
// bytes the terminal sent, in the order they came.
//
// A key for the shell goes into the model first. When the foreground takes the key word the
// BIOS made of it, the key's bytes go to the shell; a key of which the BIOS makes no word (a
// modifier alone, Ctrl+1, a release) goes once every key before it has been read. One key is in
// the model at a time, so that no word waits in the BIOS buffer when a popup starts and takes
// the keyboard. Text no PC key types, the terminal's reports and answers, pastes and bursts of
// plain text bypass the keyboard, still in order with the keys around them.
//
// The hot key, while a copy is installed and active, and every key typed from then on while a
// popup is requested or shown go to the model only, at the keyboard's pace: they belong to the
// popup. The hot key is found even while the shell does not read its input, overtaking what
// waits for it. The terminal's answers to the shell's questions are the shell's, whatever
// keys their bytes look like.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "host/key_injector.h"
#include "host/terminal_answers.h"

namespace pc {
class Machine;
}

namespace host {

class KeyBridge {
 public:
  // At least this many plain characters in one read are a paste, not typing.
  static constexpr size_t kBurstCharacters = 8;

  struct Shell {
    std::function<void(std::string_view)> write;
    std::function<bool()> canTake;  // false while earlier writes wait for the shell to read
  };

  KeyBridge(pc::Machine& machine, Shell shell);

  // The events decoded from one read of the terminal (or its timeout), received at nowMs.
  void OnInput(std::vector<InputEvent> events, int64_t nowMs);
  // Feeds the keyboard and passes on what is due. Cheap when nothing waits; call at bus points.
  void Pump(int64_t nowMs);
  // The foreground's key read (INT 16h, AH = 10h), which sends the shell the bytes of the key
  // whose word it took. Call only when a key is waiting.
  void ForegroundReadKey();

  // While the terminal reports releases, keys for a popup are held until their release.
  void set_releasesReported(bool on) { injector_.set_releasesReported(on); }
  // Whether the shell asked for the keyboard protocol. While it has not, keys that still come
  // in the protocol's encoding (typed in the moment the terminal takes to switch it off after a
  // popup) reach it in the legacy encoding, and their releases not at all.
  void set_shellKeyboardProtocol(bool on) { shellProtocol_ = on; }
  std::optional<int64_t> DeadlineMs() const { return injector_.DeadlineMs(); }
  // The answers the terminal owes the shell: feed it the shell's output as it goes to the
  // terminal (TerminalAnswers::OnShellOutput). Those answers go to the shell as text, in
  // order with the keys around them, during a popup too: never to the modelled keyboard.
  TerminalAnswers& answers() { return answers_; }
  // Bytes received for the shell that it has not taken yet.
  size_t HeldBytes() const { return heldBytes_; }

 private:
  enum class Owner { kShell, kPopup, kText };
  enum class State { kWaiting, kDelivering, kInBuffer };
  struct Entry {
    Owner owner;
    std::string bytes;  // for the shell (none for a popup's key)
    KeyEvent key;       // for the model (kShell, kPopup)
    State state = State::kWaiting;
    uint16_t slot = 0;  // where the BIOS put the key's word
    size_t sent = 0;    // of a text's bytes
    int64_t addedMs = 0;
  };
  // How long the hot key waits for a popup that is still on its way out (the ESC that hides it
  // read, the DOS context not yet back) before it goes to that popup, which ignores it.
  static constexpr int64_t kHotKeyWaitMs = 250;

  void Add(Owner owner, std::string bytes, KeyEvent key = {});
  bool IsHotKey(const KeyEvent& key) const;
  bool PopupOwnsKeys() const;
  // Whether a popup key must wait: the hot key pressed again while the popup is still shown.
  bool WaitsForThePopupToEnd(const Entry& e, int64_t nowMs) const;
  bool Delivered() const;
  bool CanFeedShellKey() const;
  void Observe();
  void SendText(Entry& e);
  void Write(std::string_view bytes);
  void FeedKeyboard();
  // Feeds the first key for a popup that only text and waiting keys stand before; false if none.
  bool FeedPopupKeyAhead(int64_t nowMs);
  void Pop();

  pc::Machine& pc_;
  Shell shell_;
  std::deque<uint8_t> scanBytes_;  // for the keyboard controller, fed at the keyboard's pace
  KeyInjector injector_;
  TerminalAnswers answers_;
  std::deque<Entry> queue_;
  std::set<pc::Key> pressedInPopup_;  // their releases belong to the popup too
  uint16_t lastTail_ = 0;
  size_t heldBytes_ = 0;
  bool reading_ = false;
  bool shellProtocol_ = false;
};

}  // namespace host
