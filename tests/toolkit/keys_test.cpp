// Keys as one-byte codes: the raw two-part read of extended keys, GetKey and ActionOfKey.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/bios.h"
#include "platform/key_sender.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

class KeysTest : public ModelFixture {
 protected:
  // A key that never arrives fails the test instead of leaving it waiting.
  void SetUp() override {
    AtMs(600000, [] { throw std::runtime_error("no key came"); });
  }
  void Tap(const std::string& chord) {
    const auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    pc::Send(*pc, pc::TapBytes(*parsed));
  }
};

TEST_F(KeysTest, ReadKeyGivesZeroThenTheScanCodeOfAnExtendedKey) {
  struct Case {
    const char* chord;
    u8 first;
    int second;  // -1: a one-code key
  };
  constexpr Case kCases[] = {
      {"f1", 0x00, 0x3B},       {"up", 0x00, 0x48}, {"kp8", 0x00, 0x48}, {"left", 0x00, 0x4B},
      {"shift+f1", 0x00, 0x54}, {"a", 0x61, -1},    {"esc", 0x1B, -1},   {"kpenter", 0x0D, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chord);
    Tap(c.chord);
    EXPECT_EQ(tk->ReadKey(), c.first);
    if (c.second >= 0) {
      // The scan code waits in the toolkit, not in the BIOS buffer.
      EXPECT_TRUE(pc->bios().KeyBufferEmpty());
      EXPECT_TRUE(tk->KeyPressed());
      EXPECT_EQ(tk->ReadKey(), c.second);
    }
    EXPECT_FALSE(tk->KeyPressed());
  }
}

TEST_F(KeysTest, GetKeyGivesTheCharacterOrTheScanCodePlus128) {
  struct Case {
    const char* chord;
    KeyCode key;
  };
  constexpr Case kCases[] =
      {
          {"f1", 0xBB},      {"up", 0xC8},        {"esc", 0x1B},   {"a", 0x61},
          {"shift+a", 0x41}, {"semicolon", 0x3B}, {"enter", 0x0D}, {"space", 0x20},
          {"left", 0xCB},    {"right", 0xCD},     {"down", 0xD0},  {"kp8", 0xC8},
          {"ctrl+f1", 0xDE}, {"alt+0", 0x01},  // scan code 81h wraps
      };
  for (const Case& c : kCases) {
    Tap(c.chord);
    EXPECT_EQ(tk->GetKey(), c.key) << c.chord;
    EXPECT_FALSE(tk->KeyPressed()) << c.chord;
  }
}

TEST_F(KeysTest, GetKeyWaitsForAKey) {
  TapIn(500, "f1");
  EXPECT_EQ(tk->GetKey(), kKeyF1);
  EXPECT_GE(NowMs(), 500);
  EXPECT_LT(NowMs(), 501);
}

TEST_F(KeysTest, ActionOfKey) {
  struct Case {
    KeyCode key;
    ActionCode action;
  };
  constexpr Case kCases[] = {{0x1B, kHidePopup}, {0xBB, kBackToMenu}, {0x3B, kKeepGoing},
                             {0x0D, kKeepGoing}, {0xC8, kKeepGoing},  {0x9B, kKeepGoing},
                             {0x00, kKeepGoing}, {0x3C, kKeepGoing}};
  for (const Case& c : kCases) EXPECT_EQ(Toolkit::ActionOfKey(c.key), c.action) << int(c.key);
}

TEST_F(KeysTest, DiscardKeysEmptiesTheBufferAndTheHalfReadKey) {
  EXPECT_EQ(tk->DiscardKeys(0x55), 0x55);
  Tap("a");
  Tap("b");
  Tap("f1");
  pc->RunFor(pc::kMs);
  EXPECT_EQ(tk->DiscardKeys(0x55), 0x3B);
  EXPECT_FALSE(tk->KeyPressed());
  // A scan code left over from a first read goes too.
  Tap("up");
  EXPECT_EQ(tk->ReadKey(), 0);
  EXPECT_EQ(tk->DiscardKeys(0), 0x48);
  EXPECT_FALSE(tk->KeyPressed());
}

}  // namespace
}  // namespace kestrilo
