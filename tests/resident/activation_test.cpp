#include <gtest/gtest.h>

#include <functional>

#include "platform/bios_data.h"
#include "tests/support/scenario_fixture.h"

namespace kestrilo {
namespace {

using testing::ScenarioFixture;

class ActivationTest : public ScenarioFixture {
 protected:
  ActivationTest() {
    Run("kestrilo");
    copy = Resident();
  }
  ResidentState& res() { return copy->resident(); }
  // The words in the BIOS keyboard buffer, oldest first.
  std::vector<pc::u16> BufferWords() {
    std::vector<pc::u16> words;
    pc::u16 head = pc->memory.Read16(pc::bda::kSegment, pc::bda::kBufferHead);
    const pc::u16 tail = pc->memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
    while (head != tail) {
      words.push_back(pc->memory.Read16(pc::bda::kSegment, head));
      head = pc::bda::NextInKeyBuffer(head);
    }
    return words;
  }
  KestriloProgram* copy = nullptr;
};

TEST_F(ActivationTest, AtThePromptTheIdleCallStartsThePopupAtOnce) {
  TapIn(100, "ctrl+alt+g");
  bool shownSoon = false;
  AtMs(103, [&] { shownSoon = MenuShown(); });
  TapIn(300, "esc");
  TapIn(400, "a");
  ForegroundMs(600);
  EXPECT_TRUE(shownSoon);
  EXPECT_FALSE(MenuShown());
  EXPECT_EQ(foreground->typed, "a") << "the hot key never reaches the foreground";
}

TEST_F(ActivationTest, WhileComputingTheTimerStartsItWithinATick) {
  foreground->activity = pc::ForegroundActivity::kCompute;
  TapIn(100, "ctrl+alt+g");
  bool shownEarly = true, shownInTick = false;
  AtMs(100, [&] { shownEarly = MenuShown(); });
  AtMs(156, [&] { shownInTick = MenuShown(); });
  TapIn(300, "esc");
  ForegroundMs(500);
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(shownInTick);
  EXPECT_EQ(res().PopupActive, 0);
}

TEST_F(ActivationTest, InsideDosAtEveryTickThePopupWaitsForASafeMoment) {
  foreground->activity = pc::ForegroundActivity::kBusyInDos;
  TapIn(100, "ctrl+alt+g");
  ForegroundMs(2000);
  EXPECT_FALSE(MenuShown());
  EXPECT_EQ(res().PopupRequested, 1);
  foreground->activity = pc::ForegroundActivity::kPrompt;
  bool shown = false;
  AtMs(10, [&] { shown = MenuShown(); });
  TapIn(100, "esc");
  ForegroundMs(200);
  EXPECT_TRUE(shown);
}

TEST_F(ActivationTest, OnlyCtrlAndAltAreTested) {
  for (const char* chord : {"ctrl+shift+alt+g", "ctrl+alt+g"}) {
    if (std::string(chord) == "ctrl+alt+g") TapIn(10, "capslock");
    TapIn(50, chord);
    bool shown = false;
    AtMs(80, [&] { shown = MenuShown(); });
    TapIn(150, "esc");
    ForegroundMs(300);
    EXPECT_TRUE(shown) << chord;
  }
}

// A tick that comes inside the keyboard handler, after the hot key raised the request and
// before the handler's end of interrupt, must not start the popup there: the keyboard's
// interrupt would still be in service and no key would reach the popup. It starts at a later
// tick instead, and answers keys.
TEST_F(ActivationTest, ATickInsideTheKeyboardHandlerLeavesThePopupToALaterTick) {
  struct Stuck {};
  foreground->activity = pc::ForegroundActivity::kCompute;  // outside DOS: ticks may start it
  bool tickInjected = false;
  std::function<void()> probe = [&] {
    if (res().PopupRequested && pc->pic.InService(1) && pc->InterruptsEnabled()) {
      tickInjected = true;
      pc->pic.Raise(0);  // the timer's line, taken at once at this bus point
      return;
    }
    timeline.At(pc->NowNs() + 1, probe);
  };
  TapIn(100, "ctrl+alt+g");
  AtMs(100, probe);
  bool shown = false;
  AtMs(200, [&] { shown = MenuShown(); });
  TapIn(300, "esc");
  AtMs(500, [&] {
    if (res().PopupActive) throw Stuck{};  // the popup waits for keys that cannot come
  });
  bool stuck = false;
  try {
    ForegroundMs(600);
  } catch (const Stuck&) {
    stuck = true;
  }
  EXPECT_TRUE(tickInjected);
  EXPECT_FALSE(stuck);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(MenuShown());
}

TEST_F(ActivationTest, HotKeyDuringAPopupIsPassedOnAndStartsNoSecond) {
  TapIn(50, "ctrl+alt+g");
  TapIn(150, "ctrl+alt+g");
  int deepest = 0;
  for (int ms = 160; ms < 400; ms += 20) {
    AtMs(ms, [&] {
      deepest = std::max<int>(deepest, res().NestingCount);
      EXPECT_EQ(res().PopupRequested, 0);
    });
  }
  TapIn(400, "esc");
  ForegroundMs(600);
  EXPECT_FALSE(MenuShown());
  EXPECT_EQ(res().PopupActive, 0);
  EXPECT_LE(deepest, 3) << "no popup inside the popup";
}

TEST_F(ActivationTest, KeyTranslationWhileThePopupIsActive) {
  // The handler alone, with the popup marked active and nobody reading the buffer.
  foreground->activity = pc::ForegroundActivity::kCompute;
  res().PopupActive = 1;
  const pc::u8 numLockBefore = pc->memory.Read8(pc::bda::kSegment, pc::bda::kShiftFlags) & 0x20;
  SendIn(10, {0x4C, 0xCC});  // keypad 5, NumLock off
  SendIn(20, {0x45, 0xC5});  // NumLock: swallowed
  SendIn(30, {0x4C, 0xCC});  // keypad 5 again
  SendIn(40, {0xE0, 0x4B});  // grey Left pressed
  SendIn(50, {0xE0, 0xCB});  // grey Left released
  SendIn(60, {0x4D, 0xCD});  // keypad Right: the BIOS still holds the E0 of the swallowed
                             // release, so it stores the grey key's word
  SendIn(70, {0xF0, 0x4B});  // a release marked by the F0 prefix
  SendIn(80, {0x1F, 0x9F});  // s
  ForegroundMs(200);
  EXPECT_EQ(pc->memory.Read8(pc::bda::kSegment, pc::bda::kShiftFlags) & 0x20, numLockBefore);
  const std::vector<pc::u16> expected = {0x4C00, 0x4C00, 0x4BE0, 0x6400,
                                         0x4DE0, 0x6600, 0x6400, 0x1F73};
  EXPECT_EQ(BufferWords(), expected);
  res().PopupActive = 0;
}

// The words go in at the tail up to the last slot, 3Ch, and wrap to the first, as the BIOS's own
// do; a full buffer keeps its sixteen waiting keys and drops the word.
TEST_F(ActivationTest, StuffedWordsWrapAtTheBuffersEndAndAFullBufferDropsThem) {
  foreground->activity = pc::ForegroundActivity::kCompute;
  auto setRing = [&](pc::u16 head, pc::u16 tail) {
    pc->memory.Write16(pc::bda::kSegment, pc::bda::kBufferHead, head);
    pc->memory.Write16(pc::bda::kSegment, pc::bda::kBufferTail, tail);
  };
  setRing(0x3A, 0x3A);
  res().PopupActive = 1;
  SendIn(10, {0x4C, 0xCC});
  SendIn(20, {0x4B, 0xCB});  // Left: its press is the BIOS's word, its release ours
  ForegroundMs(50);
  EXPECT_EQ(pc->memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail), 0x20);
  EXPECT_EQ(BufferWords(), (std::vector<pc::u16>{0x4C00, 0x4B00, 0x6400}));

  setRing(0x20, 0x1E);  // one slot short of full
  SendIn(10, {0x4C, 0xCC});
  ForegroundMs(50);
  EXPECT_EQ(pc->memory.Read16(pc::bda::kSegment, pc::bda::kBufferTail), 0x1E);
  EXPECT_EQ(pc->memory.Read16(pc::bda::kSegment, pc::bda::kBufferHead), 0x20);
  res().PopupActive = 0;
}

TEST_F(ActivationTest, KeypadCentreGivesCCWithNumLockOn) {
  foreground->activity = pc::ForegroundActivity::kCompute;
  SendIn(5, {0x45, 0xC5});  // NumLock on before the popup
  ForegroundMs(50);
  res().PopupActive = 1;
  SendIn(10, {0x4C, 0xCC});
  ForegroundMs(50);
  EXPECT_EQ(BufferWords(), std::vector<pc::u16>{0x4C00});
  res().PopupActive = 0;
}

// Pause during a popup: the keyboard handler keeps the whole E1 sequence from the BIOS, so the
// popup never stops in the BIOS's pause and the BIOS never holds a half sequence that would
// swallow the Ctrl release coming between its halves (as DOSBox sends Ctrl+Pause). Ctrl+Break
// is no Pause and passes as before. Afterwards no shift key counts as held and ESC hid the
// popup.
TEST_F(ActivationTest, PauseDuringAPopupLeavesNoShiftKeyHeld) {
  struct Case {
    const char* name;
    std::vector<pc::u8> bytes;
  };
  const Case kCases[] = {
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      {"Ctrl+Pause as DOSBox sends it", {0x1D, 0xE1, 0x1D, 0x45, 0x9D, 0xE1, 0x9D, 0xC5}},
      {"Ctrl+Pause in one piece", {0x1D, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x9D}},
      {"Ctrl+Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
  };
  for (const Case& c : kCases) {
    Boot({});
    Run("kestrilo");
    copy = Resident();
    foreground->activity = pc::ForegroundActivity::kCompute;
    TapIn(50, "ctrl+alt+g");
    bool shown = false;
    AtMs(150, [&] { shown = MenuShown(); });
    SendIn(200, c.bytes);
    TapIn(300, "esc");
    ForegroundMs(500);
    EXPECT_TRUE(shown) << c.name;
    EXPECT_FALSE(MenuShown()) << c.name << ": ESC did not reach the popup";
    EXPECT_EQ(pc->memory.Read8(pc::bda::kSegment, pc::bda::kShiftFlags), 0) << c.name;
    EXPECT_EQ(pc->memory.Read8(pc::bda::kSegment, pc::bda::kShiftFlags2), 0) << c.name;
    EXPECT_EQ(pc->memory.Read8(pc::bda::kSegment, pc::bda::kKeyboardFlags3) & 3, 0) << c.name;
    EXPECT_EQ(foreground->typed, "") << c.name;
  }
}

TEST_F(ActivationTest, TheInterruptedStackCarriesOnlyTheFramesAndNineWords) {
  foreground->activity = pc::ForegroundActivity::kCompute;
  pc::CpuRegisters& r = pc->regs;
  const pc::u16 ss = r.ss, sp = r.sp;
  for (int i = 1; i <= 64; ++i) pc->memory.Write8(ss, pc::u16(sp - i), 0xA5);
  r.ax = 0x1111;
  r.bx = 0x2222;
  r.bp = 0x9999;
  TapIn(50, "ctrl+alt+g");
  int deepest = 0;
  pc::u16 savedAx = 0, savedBp = 0;
  AtMs(120, [&] {
    for (int i = 1; i <= 64; ++i) {
      if (pc->memory.Read8(ss, pc::u16(sp - i)) != 0xA5) deepest = i;
    }
    // Timer interrupt frame, INT 1Ch frame, then AX BX CX DX SI DI DS ES BP.
    savedAx = pc->memory.Read16(ss, pc::u16(sp - 12 - 2));
    savedBp = pc->memory.Read16(ss, pc::u16(sp - 12 - 18));
  });
  TapIn(200, "esc");
  ForegroundMs(400);
  EXPECT_LE(deepest, 6 + 6 + 18);
  EXPECT_EQ(savedAx, 0x1111);
  EXPECT_EQ(savedBp, 0x9999);
  EXPECT_EQ(r.ss, ss);
}

}  // namespace
}  // namespace kestrilo
