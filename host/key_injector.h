// Turns the terminal's key events into what a PC keyboard sends: make and break scan codes at
// port 60h, with the shift keys pressed and released around a key as the chord needs. Where the
// terminal reports releases, they are passed on; where it does not, the break of a cursor key is
// made from the autorepeat pattern, so a tap is short and a held key stays down.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/key_decoder.h"

namespace host {

class KeyInjector {
 public:
  // How long a key without reported releases counts as held after its press, and after each
  // autorepeat of it.
  static constexpr int64_t kFirstHoldMs = 110;
  static constexpr int64_t kRepeatHoldMs = 100;

  // The scan bytes go to `out`, from where the host feeds them to the keyboard controller no
  // faster than the BIOS buffer takes them.
  explicit KeyInjector(std::deque<uint8_t>& out) : out_(out) {}
  void set_releasesReported(bool on) { releasesReported_ = on; }
  void OnKey(const KeyEvent& event, int64_t nowMs);
  // A key typed for the program under the host: pressed and released at once with the
  // modifiers it was typed with, whether or not the terminal reports releases. A release gives
  // nothing, the key having been released already.
  void Tap(const KeyEvent& event);
  // Sends the breaks of held keys whose time is up.
  void Advance(int64_t nowMs);
  std::optional<int64_t> DeadlineMs() const;

 private:
  void Send(const std::vector<uint8_t>& bytes);
  void Make(const std::string& key);
  void Break(const std::string& key);
  void SyncModifiers(bool shift, bool ctrl, bool alt);
  bool Down(const std::string& key) const;
  void SetDown(const std::string& key, bool down);

  std::deque<uint8_t>& out_;
  bool releasesReported_ = false;
  std::vector<std::string> down_;  // keys whose make has been sent and whose break has not
  struct Held {
    std::string key;
    int64_t breakAtMs;
  };
  std::vector<Held> held_;
};

}  // namespace host
