#include "host/key_injector.h"

#include <gtest/gtest.h>

#include <vector>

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
  e.key = name;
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

TEST(KeyInjector, WithoutReleasesACursorKeyIsHeldWhileItRepeats) {
  std::deque<uint8_t> m;
  KeyInjector injector(m);
  injector.OnKey(Key("greyleft"), 1000);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0xE0, 0x4B}));
  ASSERT_TRUE(injector.DeadlineMs());
  EXPECT_EQ(*injector.DeadlineMs(), 1000 + KeyInjector::kFirstHoldMs);
  // Autorepeat every 33 ms keeps it down.
  for (int64_t t = 1500; t < 1700; t += 33) {
    injector.Advance(t);
    injector.OnKey(Key("greyleft"), t);
  }
  EXPECT_EQ(Sent(m).size(), 2u * 7 + 2) << "a tap's early release, then repeats as makes";
  injector.Advance(1700 + KeyInjector::kRepeatHoldMs);
  EXPECT_EQ(Sent(m), (std::vector<uint8_t>{0xE0, 0xCB}));
  EXPECT_FALSE(injector.DeadlineMs());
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
