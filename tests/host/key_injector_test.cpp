#include "host/key_injector.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard_table.h"
#include "platform/machine.h"

namespace host {
namespace {

// The scan bytes sent since the last look, in order.
std::vector<uint8_t> Sent(std::deque<uint8_t>& m) {
  std::vector<uint8_t> bytes(m.begin(), m.end());
  m.clear();
  return bytes;
}

KeyEvent Key(const char* name, KeyAction action = KeyAction::kPress, bool shift = false,
             bool ctrl = false, bool alt = false) {
  KeyEvent e;
  e.key = pc::KeyByName(name).value();
  e.action = action;
  e.shift = shift;
  e.ctrl = ctrl;
  e.alt = alt;
  return e;
}

TEST(KeyInjector, LegacyChordsPressTheModifiersAroundTheKey) {
  std::deque<uint8_t> m;
  KeyInjector injector(m);
  injector.OnKey(Key("g", KeyAction::kPress, false, true, true), 0);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0x1D, 0x38, 0x22, 0xA2, 0x9D, 0xB8}));
  injector.OnKey(Key("a", KeyAction::kPress, true), 0);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA}));
  EXPECT_FALSE(injector.DeadlineMs());
}

// Without releases: a press holds the key over two ticks; a key that repeats stays down with no
// break between its repeats, and is let go a little more than one learnt interval after the
// last one.
TEST(KeyInjector, WithoutReleasesACursorKeyIsHeldWhileItRepeats) {
  std::deque<uint8_t> m;
  KeyInjector injector(m);
  const int64_t tick1 = pc::Machine::TickTimeNs(19) / 1000000,
                tick2 = pc::Machine::TickTimeNs(20) / 1000000;
  injector.OnKey(Key("greyleft"), tick1 - 30);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0xE0, 0x4B}));
  injector.Advance(tick2);
  EXPECT_TRUE(Sent(m).empty()) << "still down at the second tick";
  injector.Advance(tick2 + 5);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0xE0, 0xCB})) << "released just after it";

  // The terminal's autorepeat: 500 ms delay, then every 33 ms.
  const int64_t press = 3000;
  injector.OnKey(Key("greyleft"), press);
  int breaks = 0;
  for (int64_t t = press + 1; t <= press + 1500; ++t) {
    injector.Advance(t);
    if (t >= press + 500 && (t - press - 500) % 33 == 0) injector.OnKey(Key("greyleft"), t);
    for (uint8_t b : Sent(m)) breaks += b == 0xCB;
  }
  EXPECT_EQ(breaks, 1) << "only the early release of the press, none between repeats";
  EXPECT_EQ(injector.repeatDelayMs(), 500);
  EXPECT_EQ(injector.repeatIntervalMs(), 33);
  const int64_t last = press + 500 + 30 * 33;  // the last repeat before 1500
  int64_t releasedAt = -1;
  for (int64_t t = press + 1501; t < press + 1700 && releasedAt < 0; ++t) {
    injector.Advance(t);
    for (uint8_t b : Sent(m)) {
      if (b == 0xCB) releasedAt = t;
    }
  }
  EXPECT_GT(releasedAt, last + 33);
  EXPECT_LE(releasedAt, last + 33 + KeyInjector::kRepeatSlackMs + 2);
}

TEST(KeyInjector, ReportedReleasesArePassedOn) {
  std::deque<uint8_t> m;
  KeyInjector injector(m);
  injector.set_releasesReported(true);
  injector.OnKey(Key("lctrl"), 0);
  injector.OnKey(Key("greyright", KeyAction::kPress, false, true), 0);
  injector.OnKey(Key("greyright", KeyAction::kRepeat, false, true), 30);
  injector.OnKey(Key("greyright", KeyAction::kRelease, false, true), 60);
  injector.OnKey(Key("lctrl", KeyAction::kRelease), 70);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0x1D, 0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD, 0x9D}));
  // A key whose modifier the terminal did not report as a key still gets it.
  injector.OnKey(Key("a", KeyAction::kPress, true), 80);
  injector.OnKey(Key("a", KeyAction::kRelease, true), 90);
  injector.OnKey(Key("b"), 100);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA, 0x30}));
}

}  // namespace
}  // namespace host
