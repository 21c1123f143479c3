/*
 * Checks that the popup exchanges the DOS state of the program it interrupts on entry and puts it
 * back on exit. The tests install with Run, then queue the hot key, a probe and ESC, which take
 * effect while ForegroundMs lets time pass. The probe at 60 ms lies between hot key and ESC, so it
 * sees the state inside the popup.
 */
#include <gtest/gtest.h>

#include "tests/support/scenario_fixture.h"

namespace kestrilo {
namespace {

using testing::ScenarioFixture;

class ContextTest : public ScenarioFixture {
 protected:
  void SetBreak(bool on) {
    pc->regs.ax = 0x3301;
    pc->regs.set_dl(on);
    pc->Int(0x21);
  }
  void SetDta(pc::FarPtr p) {
    pc->regs.set_ah(0x1A);
    pc->regs.ds = p.segment;
    pc->regs.dx = p.offset;
    pc->Int(0x21);
  }
};

TEST_F(ContextTest, TheInterruptedProgramsContextIsSwappedOutAndBack) {
  Run("kestrilo");
  KestriloProgram* copy = Resident();
  const pc::u16 foregroundPsp = pc->dos().CurrentPsp();
  // With checking on, the popup has to turn it off and on again; with it off, the way back must
  // not turn it on.
  for (bool breakOn : {true, false}) {
    SetBreak(breakOn);
    SetDta({0x1234, 0x0056});
    const pc::FarPtr critErr = Vector(0x24);
    TapIn(20, "ctrl+alt+g");
    AtMs(60, [&] {
      EXPECT_EQ(pc->dos().CurrentPsp(), copy->load().psp);
      EXPECT_EQ(pc->dos().Dta(), copy->resident().OwnDta);
      EXPECT_FALSE(pc->dos().BreakChecking());
      EXPECT_EQ(Vector(0x24), copy->Entry(image::kCriticalErrorHandler));
      // A critical error meanwhile is ignored without a prompt.
      EXPECT_EQ(pc->dos().CriticalError(), 0);
    });
    TapIn(100, "esc");
    ForegroundMs(200);
    EXPECT_EQ(pc->dos().CurrentPsp(), foregroundPsp);
    EXPECT_EQ(pc->dos().Dta(), (pc::FarPtr{0x1234, 0x0056}));
    EXPECT_EQ(pc->dos().BreakChecking(), breakOn);
    EXPECT_EQ(Vector(0x24), critErr);
    EXPECT_EQ(pc->dos().criticalErrorPrompts(), 0);
  }
  EXPECT_EQ(pc->dos().CriticalError(), 3) << "outside a popup DOS's own handler answers";
  EXPECT_EQ(pc->dos().criticalErrorPrompts(), 1);
}

TEST_F(ContextTest, ThePspSearchRecordsAtMostTwoPlaces) {
  for (int words = 0; words <= 3; ++words) {
    pc::MachineConfig config;
    config.pspWordCount = words;
    Boot(config);
    // A word that merely holds the value the copy's PSP will have, and never follows DOS.
    const pc::u16 decoyOffset = 0x0200;
    const pc::u16 expectedPsp = 0x060C;  // where the loader will put the copy's PSP
    // This has to be written before Run, because the places are already recorded when Run returns.
    pc->memory.Write16(pc::Dos::kDataSegment, decoyOffset, expectedPsp);
    Run("kestrilo");
    KestriloProgram* copy = Resident();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->load().psp, expectedPsp);
    const ResidentState& res = copy->resident();
    EXPECT_EQ(res.PspPlaceCount, std::min(words, 2)) << words;
    for (int k = 1; k <= res.PspPlaceCount; ++k) {
      // PspPlaces counts from 1, kPspWordOffsets from 0: with three words, k takes 1 and 2 and the
      // third offset stays unrecorded.
      EXPECT_EQ(res.PspPlaces[k], pc::Dos::kPspWordOffsets[k - 1]);
    }
    TapIn(20, "ctrl+alt+g");
    AtMs(60, [&] {
      EXPECT_EQ(pc->memory.Read16(pc::Dos::kDataSegment, decoyOffset), expectedPsp);
      if (words >= 1) {
        EXPECT_EQ(pc->dos().CurrentPsp(), copy->load().psp);
      }
    });
    TapIn(100, "esc");
    ForegroundMs(200);
    // Inside the popup a wrongly recorded decoy would hold this same value; the mistake shows only
    // here, after the foreground's PSP is put back.
    EXPECT_EQ(pc->memory.Read16(pc::Dos::kDataSegment, decoyOffset), expectedPsp);
    EXPECT_EQ(pc->dos().CurrentPsp(), pc->dos().CommandPsp());
  }
}

}  // namespace
}  // namespace kestrilo
