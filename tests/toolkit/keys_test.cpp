// Keys as one-byte codes: the raw two-part read of extended keys, GetKey and ActionOfKey.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/bios_data.h"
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
    EXPECT_EQ(u8(tk->ReadKey()), c.first);
    if (c.second >= 0) {
      // The scan code waits in the toolkit, not in the BIOS buffer.
      EXPECT_TRUE(pc->bios().KeyBufferEmpty());
      EXPECT_TRUE(tk->KeyPressed());
      EXPECT_EQ(u8(tk->ReadKey()), c.second);
    }
    EXPECT_FALSE(tk->KeyPressed());
  }
}

TEST_F(KeysTest, GetKeyGivesTheCharacterOrTheScanCodePlus128) {
  struct Case {
    const char* chord;
    u8 key;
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
    EXPECT_EQ(ByteOf(tk->GetKey()), c.key) << c.chord;
    EXPECT_FALSE(tk->KeyPressed()) << c.chord;
  }
}

// Ctrl+Break leaves a 0000h word and sets bit 7 of the BIOS break flag. While the check is on,
// the key read that follows clears the bit and raises INT 23h, once for each break; with the
// check off the bit stays for a later read.
TEST_F(KeysTest, AKeyReadAfterCtrlBreakRaisesTheBreakInterruptWhileTheCheckIsOn) {
  int breaks = 0;
  const pc::FarPtr handler{0xE000, 0x0020};
  pc->Bind(handler, nullptr, [&] { ++breaks; });
  pc::WriteVector(pc->memory, 0x23, handler);
  const std::vector<u8> ctrlBreak = {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D};
  auto broken = [&] {
    return (pc->memory.Read8(pc::bda::kSegment, pc::bda::kBreakFlag) & 0x80) != 0;
  };

  Tap("a");
  EXPECT_EQ(tk->ReadKey(), KeyboardCode('a'));
  EXPECT_EQ(breaks, 0);

  pc::Send(*pc, ctrlBreak);
  EXPECT_TRUE(tk->KeyPressed());
  EXPECT_TRUE(broken());
  EXPECT_EQ(breaks, 0);  // asking whether a key waits does not check
  EXPECT_EQ(tk->ReadKey(), KeyboardCode::kExtendedFollows);
  EXPECT_EQ(breaks, 1);
  EXPECT_FALSE(broken());
  EXPECT_EQ(tk->ReadKey(), KeyboardCode(0));  // the second code of the 0000h word
  Tap("b");
  EXPECT_EQ(tk->ReadKey(), KeyboardCode('b'));
  EXPECT_EQ(breaks, 1);

  tk->checkBreak = false;
  pc::Send(*pc, ctrlBreak);
  EXPECT_EQ(tk->GetKey(), ExtendedKey(0x00));
  EXPECT_EQ(breaks, 1);
  EXPECT_TRUE(broken());
  tk->checkBreak = true;
  Tap("c");
  EXPECT_EQ(tk->ReadKey(), KeyboardCode('c'));
  EXPECT_EQ(breaks, 2);
  EXPECT_FALSE(broken());
}

TEST_F(KeysTest, GetKeyWaitsForAKey) {
  TapIn(500, "f1");
  EXPECT_EQ(tk->GetKey(), kKeyF1);
  EXPECT_GE(NowMs(), 500);
  EXPECT_LT(NowMs(), 501);
}

TEST_F(KeysTest, ActionOfKey) {
  struct Case {
    u8 key;
    ActionCode action;
  };
  constexpr Case kCases[] = {{0x1B, kHidePopup}, {0xBB, kBackToMenu}, {0x3B, kKeepGoing},
                             {0x0D, kKeepGoing}, {0xC8, kKeepGoing},  {0x9B, kKeepGoing},
                             {0x00, kKeepGoing}, {0x3C, kKeepGoing}};
  for (const Case& c : kCases)
    EXPECT_EQ(Toolkit::ActionOfKey(KeyCode(c.key)), c.action) << int(c.key);
}

TEST_F(KeysTest, DiscardKeysEmptiesTheBufferAndTheHalfReadKey) {
  EXPECT_EQ(tk->DiscardKeys(CharacterKey('U')), CharacterKey('U'));
  Tap("a");
  Tap("b");
  Tap("f1");
  pc->RunFor(pc::kMs);
  EXPECT_EQ(tk->DiscardKeys(CharacterKey('U')), kKeyF1);  // whole keys
  EXPECT_FALSE(tk->KeyPressed());
  // A scan code left over from a first read goes too, read as GetKey reads it.
  Tap("up");
  EXPECT_EQ(tk->ReadKey(), KeyboardCode::kExtendedFollows);
  EXPECT_EQ(tk->DiscardKeys(kKeyEsc), CharacterKey('H'));
  EXPECT_FALSE(tk->KeyPressed());
}

}  // namespace
}  // namespace kestrilo
