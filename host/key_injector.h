// Turns the terminal's key events into what a PC keyboard sends: make and break scan codes at
// port 60h, with the shift keys pressed and released around a key as the chord needs. Where the
// terminal reports releases, they are passed on; where it does not, the break of a cursor key is
// made from the autorepeat pattern, so a tap is short and a held key stays down.
//
// Without releases a tap and the start of a hold look the same until the terminal's autorepeat
// begins. A press holds the key over two timer ticks (the games move once a tick, so a tap moves
// Wall Breaker's paddle two pixels); a key that repeats is held until a little more than one
// repeat interval after its last repeat. The interval, and the delay before the first repeat,
// are learnt from the terminal's repeats, so that a release is noticed about one interval after
// it happens and a hold does not stall between repeats; until then a repeat holds 100 ms.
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
  // A press without reported releases holds the key over this many timer ticks.
  static constexpr int kTapTicks = 2;
  // After a repeat, until the terminal's repeat interval is known.
  static constexpr int64_t kRepeatHoldMs = 100;
  // Kept above the interval: how late a repeat may come and still find the key held.
  static constexpr int64_t kRepeatSlackMs = 15;
  // Repeat delays and intervals outside these are taken for separate presses.
  static constexpr int64_t kLongestDelayMs = 1000;
  static constexpr int64_t kLongestIntervalMs = 200;

  // The scan bytes go to `out`, from where the host feeds them to the keyboard controller no
  // faster than the BIOS buffer takes them.
  explicit KeyInjector(std::deque<uint8_t>& out) : out_(out) {}
  void set_releasesReported(bool on) { releasesReported_ = on; }
  void OnKey(const KeyEvent& event, int64_t nowMs);
  // A key typed for the shell: pressed and released at once with the
  // modifiers it was typed with, whether or not the terminal reports releases. A release gives
  // nothing, the key having been released already.
  void Tap(const KeyEvent& event);
  // Sends the breaks of held keys whose time is up.
  void Advance(int64_t nowMs);
  std::optional<int64_t> DeadlineMs() const;
  // What has been learnt of the terminal's autorepeat (0 while unknown).
  int64_t repeatDelayMs() const { return repeatDelayMs_; }
  int64_t repeatIntervalMs() const { return repeatIntervalMs_; }

 private:
  void Send(const std::vector<uint8_t>& bytes);
  void Make(pc::Key key);
  void Break(pc::Key key);
  void SyncModifiers(bool shift, bool ctrl, bool alt);
  bool Down(pc::Key key) const;
  void SetDown(pc::Key key, bool down);

  std::deque<uint8_t>& out_;
  bool releasesReported_ = false;
  std::vector<pc::Key> down_;  // keys whose make has been sent and whose break has not
  int64_t TapBreakMs(int64_t nowMs) const;
  int64_t RepeatHoldMs() const;
  void Learn(int64_t& estimate, int64_t sampleMs);

  // A key pressed without reported releases: down until breakAtMs, then still watched for its
  // first repeat until forgetAtMs.
  struct Held {
    pc::Key key;
    int64_t breakAtMs;
    int64_t pressedMs;
    int64_t lastMs;
    int repeats = 0;
    bool down = true;
    int64_t forgetAtMs = 0;
  };
  std::vector<Held> held_;
  int64_t repeatDelayMs_ = 0;
  int64_t repeatIntervalMs_ = 0;
};

}  // namespace host
