// Waiting by tick changes, the error beep, number texts and the random generator.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/bios_data.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

class TimingTest : public ModelFixture {
 protected:
  pc::u32 TickCount() const {
    return pc->memory.Read16(pc::bda::kSegment, pc::bda::kTickCount) |
           pc::u32(pc->memory.Read16(pc::bda::kSegment, pc::bda::kTickCount + 2)) << 16;
  }
  // Runs to half a tick past the next tick.
  void ToMiddleOfATick() {
    const pc::u32 start = TickCount();
    while (TickCount() == start) pc->BusPoint();
    RunMs(27);
  }
};

constexpr int64_t kTickNs = 54925439;  // 65536 / 1193182 s

TEST_F(TimingTest, WaitMsWaitsForOneMoreTickChangeThanWhole55msSteps) {
  struct Case {
    u16 ms;
    pc::u32 changes;
  };
  constexpr Case kCases[] = {{0, 1},   {1, 1},   {54, 1},  {55, 2},
                             {109, 2}, {110, 3}, {400, 8}, {1000, 19}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ms);
    ToMiddleOfATick();
    const pc::u32 before = TickCount();
    const int64_t start = pc->NowNs();
    tk->WaitMs(c.ms);
    EXPECT_EQ(TickCount() - before, c.changes);
    // The first wait ends with the current tick, half a tick later; each further one is whole.
    const int64_t waited = pc->NowNs() - start;
    EXPECT_GT(waited, int64_t(c.changes - 1) * kTickNs + 20 * pc::kMs);
    EXPECT_LT(waited, int64_t(c.changes - 1) * kTickNs + 35 * pc::kMs);
  }
}

TEST_F(TimingTest, ReadTickByteIsTheLowByteOfTheCount) {
  Boot({.startTicks = 0x123FE});
  EXPECT_EQ(tk->ReadTickByte(), 0xFE);
  RunMs(120);  // two ticks: the byte wraps, the count carries
  EXPECT_EQ(tk->ReadTickByte(), 0x00);
  EXPECT_EQ(TickCount(), 0x12400u);
}

TEST_F(TimingTest, ErrorBeepSoundsHighThenLowAndEndsSilent) {
  ToMiddleOfATick();
  pc->speaker.ClearLog();
  tk->ErrorBeep();
  const auto& log = pc->speaker.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].frequencyHz, 500);
  EXPECT_EQ(log[1].frequencyHz, 250);
  EXPECT_FALSE(pc->speaker.Sounding());
  EXPECT_EQ(log[1].startNs, log[0].endNs);
  // The high tone lasts until one tick change, the low one two.
  const int64_t high = log[0].endNs - log[0].startNs;
  const int64_t low = log[1].endNs - log[1].startNs;
  EXPECT_GT(high, 20 * pc::kMs);
  EXPECT_LE(high, kTickNs);
  EXPECT_GT(low, kTickNs);
  EXPECT_LE(low, 2 * kTickNs + pc::kMs);
  EXPECT_LT(pc->NowNs() - log[1].endNs, pc::kMs);
}

TEST(NumText, DigitsWithEveryZeroAsTheLetterO) {
  struct Case {
    u16 value;
    const char* text;
  };
  constexpr Case kCases[] = {{0, "O"},         {7, "7"},         {10, "1O"},
                             {100, "1OO"},     {2020, "2O2O"},   {9, "9"},
                             {50000, "5OOOO"}, {65535, "65535"}, {1234, "1234"}};
  for (const Case& c : kCases) EXPECT_EQ(Str(Toolkit::NumText(c.value)), c.text) << c.value;
}

TEST_F(TimingTest, RandomStaysInRangeAndIsRoughlyUniform) {
  tk->Randomize();
  for (u16 n : {1, 2, 3, 7, 10, 100, 1000, 65535}) {
    for (int i = 0; i < 3000; ++i) ASSERT_LT(tk->Random(n), n) << n;
  }
  // Single draws: 7 buckets of 10000 expected each (one standard deviation is about 93).
  std::array<int, 7> buckets{};
  for (int i = 0; i < 70000; ++i) ++buckets[tk->Random(7)];
  for (int count : buckets) {
    EXPECT_GT(count, 9500);
    EXPECT_LT(count, 10500);
  }
  // Pairs of consecutive draws, so that a generator whose low bits alternate shows.
  std::array<int, 16> pairs{};
  for (int i = 0; i < 32000; ++i) {
    const int a = tk->Random(4);
    ++pairs[a * 4 + tk->Random(4)];
  }
  for (int count : pairs) {
    EXPECT_GT(count, 1700);
    EXPECT_LT(count, 2300);
  }
}

}  // namespace
}  // namespace kestrilo
