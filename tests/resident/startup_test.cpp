/*
 * Starts the program with various command lines on the modelled machine and checks its printed
 * lines, exit code, interrupt vectors and memory. A start installs a copy, reports one already
 * there, removes it on STOP, or prints an error or the usage text. Several starts often share one
 * machine, so a result depends on whether an earlier start left a copy resident. Vectors and free
 * memory noted before an install are the measure of a complete removal.
 */
#include <gtest/gtest.h>

#include "bus/mcb.h"
#include "bus/psp.h"
#include "platform/bios.h"
#include "tests/support/scenario_fixture.h"

namespace kestrilo {
namespace {

using testing::ScenarioFixture;
using Lines = std::vector<std::string>;

const Lines kUsageTail = {"Format: \"KESTRILO\"      to install.",
                          "        \"KESTRILO STOP\" to remove."};

// The caller passes the parameter as it should be echoed, already reduced to its first word and at
// most 50 characters.
Lines Usage(const std::string& shown) {
  Lines l = {"Invalid parameter " + shown};
  l.insert(l.end(), kUsageTail.begin(), kUsageTail.end());
  return l;
}

class StartupTest : public ScenarioFixture {
 protected:
  // Every block whose owner is psp.
  int BlocksOwnedBy(pc::u16 psp) {
    int n = 0;
    for (pc::u16 seg = pc::Dos::kFirstMcb;;) {
      pc::McbView b(pc->memory, seg);
      // Counting comes before the type test, so the last block of the chain, whose type is not
      // kMcbMore, is counted too.
      if (b.owner() == psp) ++n;
      if (b.type() != pc::kMcbMore) return n;
      seg = b.next();
    }
  }
};

TEST_F(StartupTest, InstallPrintsTheBannerAndStaysWithItsWholeBlock) {
  int code = -1;
  const Lines out = Run("kestrilo", "", &code);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], "");
  EXPECT_NE(out[1].find("O.9"), std::string::npos);
  EXPECT_EQ(out[3], "  KESTRILO is now resident.");
  EXPECT_EQ(out[4], "  Use CTRL-ALT-G to activate.");
  EXPECT_EQ(code, 0);
  KestriloProgram* copy = Resident();
  ASSERT_NE(copy, nullptr);
  const pc::u16 psp = copy->load().psp;
  // The memory control block lies one paragraph below the PSP. Its size is in paragraphs of 16
  // bytes, so 2121 means 33,936 bytes stay allocated.
  EXPECT_EQ(pc::McbView(pc->memory, pc::u16(psp - 1)).size(), 2121);
  EXPECT_EQ(BlocksOwnedBy(psp), 2);  // environment and program
  EXPECT_EQ(Vector(0x60), copy->Entry(image::kRequestHandler));
  EXPECT_EQ(Vector(0x1C), copy->Entry(image::kTimerHandler));
  EXPECT_EQ(Vector(0x09), copy->Entry(image::kKeyboardHandler));
  EXPECT_EQ(Vector(0x28), copy->Entry(image::kIdleHandler));
  EXPECT_EQ(Vector(0x1B), pc::Bios::kDummyIret);  // the console library's hook is undone
  EXPECT_EQ(copy->copy().shell.actionCode, kBackToMenu);
  EXPECT_EQ(copy->resident().NestingCount, -1);
  // Its standard files are closed, so that a redirected output is written out by DOS.
  for (int handle = 0; handle < 5; ++handle) {
    EXPECT_EQ(pc::PspView(*pc, psp).handle(handle), pc::PspView::kClosed) << handle;
  }
}

TEST_F(StartupTest, CommandLinesWithoutAResidentCopy) {
  const std::string sixty(60, 'x');
  const struct {
    std::string args;
    Lines out;
  } cases[] = {
      {"STOP", Usage("STOP")},
      {"stop", Usage("stop")},
      {sixty, Usage(std::string(50, 'x'))},
      {"hello world", Usage("hello")},
      {"\xE9t\xE9 \x81", Usage("\xE9t\xE9")},                // bytes beyond ASCII, shown as typed
      {std::string(300, 'y'), Usage(std::string(50, 'y'))},  // DOS keeps 126 of them
      {"a b c d e f g h i j k l m n o p", Usage("a")},
  };
  // The cases run one after another on the same machine, so a vector or copy left behind by one
  // would upset the next.
  for (const auto& c : cases) {
    // Starting from -1 makes the later 0 proof that an exit code was really delivered; a rejected
    // parameter still ends with 0.
    int code = -1;
    EXPECT_EQ(Run("kestrilo", c.args, &code), c.out) << c.args;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Resident(), nullptr);
    EXPECT_TRUE(Vector(0x60).IsNull()) << "the claimed vector is given back";
    EXPECT_EQ(Vector(0x1B), pc::Bios::kDummyIret);
  }
}

TEST_F(StartupTest, SecondStartAndRemoval) {
  const pc::FarPtr timer = Vector(0x1C), keyboard = Vector(0x09), idle = Vector(0x28);
  const pc::u16 freeBefore = pc->dos().LargestFree();
  Run("kestrilo");
  // The PSP is noted while the copy exists, since Resident() gives null after the removal and the
  // block count below still needs the number.
  const pc::u16 psp = Resident()->load().psp;
  EXPECT_EQ(Run("kestrilo"), Lines{"KESTRILO is already installed."});
  EXPECT_EQ(Run("kestrilo", "bogus"), Usage("bogus"));
  int code = -1;
  EXPECT_EQ(Run("kestrilo", "stop", &code), Lines{"KESTRILO has been removed."});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Vector(0x1C), timer);
  EXPECT_EQ(Vector(0x09), keyboard);
  EXPECT_EQ(Vector(0x28), idle);
  EXPECT_TRUE(Vector(0x60).IsNull());
  EXPECT_EQ(BlocksOwnedBy(psp), 0);
  EXPECT_EQ(Resident(), nullptr);
  // An equal largest block shows that the memory came back in one piece, not merely that the
  // owner's blocks were released.
  EXPECT_EQ(pc->dos().LargestFree(), freeBefore);

  Run("kestrilo");
  ASSERT_NE(Resident(), nullptr);
  EXPECT_EQ(Vector(0x60), Resident()->Entry(image::kRequestHandler));
  // Only the first word decides, so further words do not keep STOP from working, even when the
  // line is longer than DOS keeps, as in the 255 characters below.
  EXPECT_EQ(Run("kestrilo", "STOP NOW"), Lines{"KESTRILO has been removed."});
  Run("kestrilo");
  EXPECT_EQ(Run("kestrilo", "Stop " + std::string(250, 'z')), Lines{"KESTRILO has been removed."});
  Run("kestrilo");
  EXPECT_EQ(Run("kestrilo", "ST\xD6P"), Usage("ST\xD6P")) << "only a-z are upper-cased";
}

// The model's copy asks DOS for its image and data as an executable's header does, no less:
// with 2,000 paragraphs free DOS does not load it, and nothing of it is left behind.
TEST_F(StartupTest, ShortMemoryLoadsNothing) {
  // The extra paragraph is for the control block of the remaining free memory: with 10,000
  // paragraphs free the filler takes 7,999, one goes to the header and 2,000 are left, fewer than
  // the 2,121 of an installed copy.
  const pc::u16 filler = pc->dos().Allocate(pc::u16(pc->dos().LargestFree() - 2000 - 1), 0x0008);
  ASSERT_NE(filler, 0);
  ASSERT_EQ(pc->dos().LargestFree(), 2000);
  const pc::FarPtr timer = Vector(0x1C), keyboard = Vector(0x09), idle = Vector(0x28);
  int code = 0;
  EXPECT_EQ(Run("kestrilo", "", &code), Lines{"Not enough memory"});
  EXPECT_NE(code, 0);
  EXPECT_EQ(Resident(), nullptr);
  // Still 2,000, so the failed load has not left an environment block behind either.
  EXPECT_EQ(pc->dos().LargestFree(), 2000);
  EXPECT_EQ(Vector(0x1C), timer);
  EXPECT_EQ(Vector(0x09), keyboard);
  EXPECT_EQ(Vector(0x28), idle);
  EXPECT_TRUE(Vector(0x60).IsNull());
  pc->dos().Free(filler);
  EXPECT_EQ(Run("kestrilo").size(), 6u) << "with the memory back it installs";
}

TEST_F(StartupTest, ClaimsTheFirstFreeUserVector) {
  // Any non-null vector counts as taken, so the search moves on from 60h to 61h.
  pc::WriteVector(pc->memory, 0x60, pc::Bios::kDummyIret);
  Run("kestrilo");
  ASSERT_NE(Resident(), nullptr);
  EXPECT_EQ(Resident()->resident().ClaimedVector, 0x61);
  EXPECT_EQ(Vector(0x61), Resident()->Entry(image::kRequestHandler));
  // A later start has to find the copy at whichever vector it claimed, not just at 60h.
  EXPECT_EQ(Run("kestrilo"), Lines{"KESTRILO is already installed."});
  EXPECT_EQ(Run("kestrilo", "stop"), Lines{"KESTRILO has been removed."});
  EXPECT_TRUE(Vector(0x61).IsNull());
  EXPECT_EQ(Vector(0x60), pc::Bios::kDummyIret);
}

TEST_F(StartupTest, AllUserVectorsTakenRefusesToInstall) {
  for (pc::u8 v = 0x60; v <= 0x67; ++v) pc::WriteVector(pc->memory, v, pc::Bios::kDummyIret);
  const pc::FarPtr timer = Vector(0x1C);
  int code = -1;
  const Lines out = Run("kestrilo", "", &code);
  ASSERT_EQ(out.size(), 1u);
  // Every zero the program writes is the letter O, the vector numbers' included.
  EXPECT_EQ(out[0], "KESTRILO cannot be installed: user interrupts 6Oh to 67h are all in use.");
  EXPECT_LE(out[0].size() + 2, image::kLineBufferSize) << "the longest line fits its buffer";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Resident(), nullptr);
  EXPECT_EQ(Vector(0x1C), timer);
  // With no copy resident, STOP is an unknown parameter like any other and gets the usage text.
  EXPECT_EQ(Run("kestrilo", "stop"), Usage("stop"));
}

TEST_F(StartupTest, FailedRemovalLeavesTheCopyDormantUntilTheHookIsGone) {
  Run("kestrilo");
  // KEYHOOK must come second: it then sits on top of the resident copy's hook, which can no longer
  // be taken out without cutting KEYHOOK off.
  EXPECT_EQ(Run("keyhook"), Lines{"KEYHOOK installed."});
  EXPECT_EQ(Run("kestrilo", "stop"),
            Lines{"Unable to remove KESTRILO -- Perhaps another TSR has been installed."});
  KestriloProgram* copy = Resident();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->resident().Dormant, 1);
  // The request vector stays claimed while the copy is dormant, which is how the later starts
  // still find it.
  EXPECT_EQ(Vector(0x60), copy->Entry(image::kRequestHandler));

  // The hot key now reaches the foreground like any key, through both hooks.
  TapIn(10, "ctrl+alt+g");
  TapIn(20, "a");
  ForegroundMs(300);
  EXPECT_FALSE(MenuShown());
  // Alt+G arrives as a zero byte and scan code 22h. The explicit length 3 keeps the leading zero
  // from ending the string, and the split literal keeps the a from being read as a further hex
  // digit.
  EXPECT_EQ(foreground->typed, std::string("\0\x22"
                                           "a",
                                           3));
  EXPECT_EQ(Run("kestrilo"), Lines{"KESTRILO is already installed."});

  // The hooks come off in reverse order of installation; once KEYHOOK is gone, the same STOP that
  // failed before succeeds.
  EXPECT_EQ(Run("keyhook", "stop"), Lines{"KEYHOOK removed."});
  EXPECT_EQ(Run("kestrilo", "stop"), Lines{"KESTRILO has been removed."});
  EXPECT_EQ(Resident(), nullptr);
}

}  // namespace
}  // namespace kestrilo
