// The BIOS keyboard: the interrupt that turns scan bytes into shift flags and buffer words, the
// 16-word buffer, and the two read functions of the keyboard service.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/key_sender.h"
#include "platform/keyboard_table.h"
#include "platform/machine.h"
#include "platform/timeline.h"

namespace pc {
namespace {

class BiosKeyboard : public ::testing::Test {
 protected:
  BiosKeyboard() { Fresh(); }
  // A new machine. A read still waiting ten virtual minutes later fails the test.
  void Fresh() {
    m = std::make_unique<Machine>();
    timeline = Timeline();
    timeline.At(600 * 1000 * kMs, [] { throw std::runtime_error("no key came"); });
    m->SetEventSource(&timeline);
  }
  // Sends the bytes and lets the keyboard interrupt take them all.
  void SendBytes(const std::vector<u8>& bytes) {
    Send(*m, bytes);
    m->RunFor(kMs);
    ASSERT_TRUE(m->keyboard.Idle());
  }
  void Tap(const std::string& chord) {
    const auto parsed = ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    SendBytes(TapBytes(*parsed));
  }
  // Keyboard service function fn; returns AX. Function 00h and 10h wait for a key.
  u16 Service(u8 fn) {
    m->regs.ax = u16(fn << 8);
    m->Int(0x16);
    return m->regs.ax;
  }
  bool Waiting(u8 fn = 0x01) {
    m->regs.ax = u16(fn << 8);
    m->Int(0x16);
    return !m->regs.Flag(kZero);
  }
  u8 ShiftFlags() const { return m->memory.Read8(bda::kSegment, bda::kShiftFlags); }
  u16 Head() const { return m->memory.Read16(bda::kSegment, bda::kBufferHead); }
  u16 Tail() const { return m->memory.Read16(bda::kSegment, bda::kBufferTail); }

  Timeline timeline;
  std::unique_ptr<Machine> m;
};

constexpr const char* kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h",
                                    "i", "j", "k", "l", "m", "n", "o", "p"};
constexpr u16 kLetterWords[] = {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267, 0x2368,
                                0x1769, 0x246A, 0x256B, 0x266C, 0x326D, 0x316E, 0x186F, 0x1970};

TEST_F(BiosKeyboard, TheBufferWrapsAroundItsSixteenWords) {
  // Ten keys in and out move head and tail to the middle of the buffer.
  for (int i = 0; i < 10; ++i) Tap(kLetters[i]);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Service(0x00), kLetterWords[i]);
  ASSERT_EQ(Head(), Tail());
  ASSERT_EQ(Head(), bda::kBufferStart + 20);
  // Fifteen more run past the end and go on at the start.
  for (int i = 0; i < 15; ++i) Tap(kLetters[i]);
  EXPECT_EQ(m->bios().KeyBufferCount(), 15);
  EXPECT_LT(Tail(), Head());
  EXPECT_GE(Tail(), bda::kBufferStart);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(Service(0x00), kLetterWords[i]) << i;
    EXPECT_GE(Head(), bda::kBufferStart);
    EXPECT_LT(Head(), bda::kBufferEnd);
  }
  EXPECT_TRUE(m->bios().KeyBufferEmpty());
  EXPECT_TRUE(m->speaker.log().empty());
}

TEST_F(BiosKeyboard, TheWordStoredLastLiesInTheSlotBeforeTheTail) {
  // Round the ring more than once, so that the tail passes the buffer's end.
  for (int i = 0; i < 40; ++i) {
    Tap(kLetters[i % 15]);
    EXPECT_EQ(m->memory.Read16(bda::kSegment, bda::PreviousInKeyBuffer(Tail())),
              kLetterWords[i % 15])
        << i;
    EXPECT_EQ(Service(0x00), kLetterWords[i % 15]);
  }
}

TEST_F(BiosKeyboard, AFullBufferKeepsOneSlotFreeAndDropsTheNextKey) {
  for (int i = 0; i < 15; ++i) Tap(kLetters[i]);
  EXPECT_EQ(m->bios().KeyBufferCount(), 15);
  EXPECT_TRUE(m->speaker.log().empty());
  Tap(kLetters[15]);
  EXPECT_EQ(m->bios().KeyBufferCount(), 15);
  EXPECT_EQ(m->speaker.log().size(), 1u);  // the BIOS beeps for the lost key
  EXPECT_FALSE(m->speaker.Sounding());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Service(0x00), kLetterWords[i]) << i;
  EXPECT_FALSE(Waiting());
}

TEST_F(BiosKeyboard, ShiftFlagsFollowTheModifierKeys) {
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    u8 flags;
  };
  const Case kCases[] = {
      {"left Ctrl held", {0x1D}, bda::kCtrl},
      {"left Ctrl released", {0x1D, 0x9D}, 0},
      {"right Ctrl held", {0xE0, 0x1D}, bda::kCtrl},
      {"right Ctrl released, left still held", {0x1D, 0xE0, 0x1D, 0xE0, 0x9D}, bda::kCtrl},
      {"left Alt held", {0x38}, bda::kAlt},
      {"right Alt held", {0xE0, 0x38}, bda::kAlt},
      {"left Alt released, right still held", {0xE0, 0x38, 0x38, 0xB8}, bda::kAlt},
      {"Ctrl and Alt held", {0x1D, 0x38}, bda::kCtrl | bda::kAlt},
      {"left Shift held", {0x2A}, bda::kLeftShift},
      {"right Shift held", {0x36}, bda::kRightShift},
      {"both Shifts, left released", {0x2A, 0x36, 0xAA}, bda::kRightShift},
      {"a grey key's fake Shift is none", {0xE0, 0x2A}, 0},
      {"CapsLock tapped", {0x3A, 0xBA}, bda::kCapsLock},
      {"CapsLock tapped twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0},
      {"CapsLock held with repeats", {0x3A, 0x3A, 0x3A, 0x3A, 0xBA}, bda::kCapsLock},
      {"NumLock tapped", {0x45, 0xC5}, bda::kNumLock},
      {"NumLock held with repeats", {0x45, 0x45, 0xC5}, bda::kNumLock},
      {"NumLock and CapsLock", {0x45, 0xC5, 0x3A, 0xBA}, bda::kNumLock | bda::kCapsLock},
  };
  for (const Case& c : kCases) {
    Fresh();
    SendBytes(c.bytes);
    EXPECT_EQ(int(ShiftFlags()), int(c.flags)) << c.name;
    EXPECT_TRUE(m->bios().KeyBufferEmpty()) << c.name;
  }
}

TEST_F(BiosKeyboard, ReadFunctions00hAnd10hGiveTheirOwnWords) {
  struct Case {
    std::vector<std::string> taps;
    u8 function;
    u16 word;
  };
  const Case kCases[] = {
      {{"greyup"}, 0x10, 0x48E0},
      {{"greyup"}, 0x00, 0x4800},
      {{"f1"}, 0x00, 0x3B00},
      {{"kpenter"}, 0x10, 0xE00D},
      {{"kpenter"}, 0x00, 0x1C0D},
      {{"kpslash"}, 0x00, 0x352F},
      {{"kp5"}, 0x10, 0x4C00},       // the centre key, NumLock off
      {{"kp5", "a"}, 0x00, 0x1E61},  // which function 00h throws away
      {{"f11"}, 0x10, 0x8500},
      {{"f11", "b"}, 0x00, 0x3062},
      {{"kp8"}, 0x00, 0x4800},
      {{"numlock", "kp8"}, 0x00, 0x4838},
      {{"shift+a"}, 0x00, 0x1E41},
      {{"capslock", "a"}, 0x00, 0x1E41},
      {{"capslock", "shift+a"}, 0x00, 0x1E61},
      {{"ctrl+alt+g"}, 0x00, 0x2200},
  };
  for (const Case& c : kCases) {
    Fresh();
    std::string name;
    for (const auto& t : c.taps) {
      Tap(t);
      name += t + " ";
    }
    EXPECT_EQ(Service(c.function), c.word) << name << "function " << int(c.function);
    EXPECT_FALSE(Waiting(0x11)) << name;
  }
}

// The keys the BIOS treats apart: Insert toggles its flag (the keypad's 0 only as Insert), the
// keypad's digits follow NumLock and, with Alt held, type a character by its number; CapsLock
// shifts letters only.
TEST_F(BiosKeyboard, InsertTheKeypadAndCapsLockFollowTheirOwnRules) {
  struct Case {
    std::vector<std::string> taps;
    std::vector<u8> bytes;  // sent after the taps
    u16 word;               // what function 10h reads, kNoWord for nothing
    bool insert;            // the Insert flag afterwards
  };
  const Case kCases[] = {
      {{"greyinsert"}, {}, 0x52E0, true},
      {{"greyinsert", "greyinsert"}, {}, 0x52E0, false},
      {{"kp0"}, {}, 0x5200, true},
      {{"numlock", "kp0"}, {}, 0x5230, false},
      {{"shift+kp0"}, {}, 0x5230, false},
      {{"ctrl+greyinsert"}, {}, 0x92E0, false},
      {{"alt+greyinsert"}, {}, 0xA200, false},
      {{"kpdot"}, {}, 0x5300, false},
      {{"numlock", "kpdot"}, {}, 0x532E, false},
      {{"capslock", "1"}, {}, 0x0231, false},
      {{"capslock", "kp7"}, {}, 0x4700, false},
      // Alt down, keypad 6 and 5, Alt up: character 65.
      {{}, {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}, 0x0041, false},
      // The keypad's dot is no digit: Alt with it types nothing.
      {{}, {0x38, 0x53, 0xD3, 0xB8}, kNoWord, false},
  };
  for (const Case& c : kCases) {
    Fresh();
    std::string name;
    for (const auto& t : c.taps) {
      Tap(t);
      name += t + " ";
    }
    SendBytes(c.bytes);
    if (c.word == kNoWord) {
      EXPECT_FALSE(Waiting(0x11)) << name;
    } else {
      EXPECT_EQ(Service(0x10), c.word) << name;
    }
    EXPECT_EQ((ShiftFlags() & bda::kInsert) != 0, c.insert) << name;
  }
}

TEST_F(BiosKeyboard, TheStatusFunctionsLookWithoutTaking) {
  Tap("greyup");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Waiting(0x01));
    EXPECT_EQ(m->regs.ax, 0x4800);
    EXPECT_TRUE(Waiting(0x11));
    EXPECT_EQ(m->regs.ax, 0x48E0);
  }
  EXPECT_EQ(Service(0x00), 0x4800);
  EXPECT_FALSE(Waiting(0x01));

  // A word only the extended functions know is not waiting for function 01h, and goes.
  Tap("kp5");
  EXPECT_TRUE(Waiting(0x11));
  EXPECT_FALSE(Waiting(0x01));
  EXPECT_FALSE(Waiting(0x11));
}

TEST_F(BiosKeyboard, AReadWaitsForTheKey) {
  timeline.At(m->NowNs() + 300 * kMs, [this] { Send(*m, TapBytes(*ParseChord("esc"))); });
  EXPECT_EQ(Service(0x00), 0x011B);
  EXPECT_GE(m->NowNs(), 300 * kMs);
  EXPECT_LT(m->NowNs(), 301 * kMs);
}

// Pause sends E1 1D 45 on its press and E1 9D C5 on its release; the BIOS pauses at the 45h
// until a key that is not a shift key is pressed, and throws that key away. A PC keyboard sends
// Ctrl+Pause as Break (E0 46); DOSBox sends the Pause bytes with Ctrl held, its Ctrl release
// between the two halves.
TEST_F(BiosKeyboard, PauseWaitsForAKeyAndLeavesTheShiftFlagsAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    bool pauses;
    u8 flags;        // 0040:0017 afterwards
    u8 held;         // 0040:0018
    u16 breakWords;  // 0000h words stored by Ctrl+Break
  };
  const Case kCases[] = {
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, true, 0, 0, 0},
      {"Ctrl+Pause as DOSBox sends it",
       {0x1D, 0xE1, 0x1D, 0x45, 0x9D, 0xE1, 0x9D, 0xC5},
       true,
       0,
       0,
       0},
      {"Ctrl+Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, false, 0, 0, 1},
      // What the BIOS makes of it when a hook took the 45h away: the Ctrl release between the
      // halves is part of the sequence, and Ctrl stays down.
      {"Ctrl+Pause without its 45h",
       {0x1D, 0xE1, 0x1D, 0x9D, 0xE1, 0x9D, 0xC5},
       false,
       bda::kCtrl,
       0x01,
       0},
      {"Pause without its 45h", {0xE1, 0x1D, 0xE1, 0x9D, 0xC5}, false, 0, 0, 0},
      // A byte that is no shift key ends the sequence, and is lost.
      {"E1h, then a", {0xE1, 0x1E, 0x9E}, false, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    Fresh();
    bool ended = false;
    timeline.At(300 * kMs, [&] {
      ended = true;
      Send(*m, {0x2D, 0xAD});  // x
    });
    SendBytes(c.bytes);
    EXPECT_EQ(m->NowNs() >= 300 * kMs, c.pauses) << c.name;
    for (u16 i = 0; i < c.breakWords; ++i) EXPECT_EQ(Service(0x00), 0x0000) << c.name;
    if (!c.pauses) {
      m->RunFor(400 * kMs);
      EXPECT_TRUE(ended) << c.name;
      EXPECT_EQ(Service(0x00), c.flags & bda::kCtrl ? 0x2D18 : 0x2D78)
          << c.name << ": the x after it is an ordinary key";
    }
    EXPECT_EQ(int(ShiftFlags()), int(c.flags)) << c.name;
    EXPECT_EQ(int(m->memory.Read8(bda::kSegment, bda::kShiftFlags2)), int(c.held)) << c.name;
    EXPECT_EQ(m->memory.Read8(bda::kSegment, bda::kKeyboardFlags3) & 3, 0) << c.name;
    EXPECT_FALSE(Waiting(0x11)) << c.name << ": the key that ends a pause is thrown away";
  }
}

}  // namespace
}  // namespace pc
