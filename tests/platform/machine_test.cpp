// The interrupt controller, the timer tick and the vector calls of the machine model.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/dos.h"
#include "platform/timeline.h"

namespace pc {
namespace {

// Where the tests bind their own handlers: a segment nothing else uses.
constexpr u16 kTestSegment = 0xE000;

void Hook(Machine& m, u8 vector, std::function<void()> fn) {
  const FarPtr at{kTestSegment, u16(vector * 16)};
  m.Bind(at, nullptr, std::move(fn));
  WriteVector(m.memory, vector, at);
}

u32 TickCount(const Machine& m) {
  return m.memory.Read16(bda::kSegment, bda::kTickCount) |
         u32(m.memory.Read16(bda::kSegment, bda::kTickCount + 2)) << 16;
}

TEST(Machine, BootsWithTheVideoModeAndAnEmptyKeyBuffer) {
  auto m = std::make_unique<Machine>();
  EXPECT_EQ(m->memory.Read8(bda::kSegment, bda::kVideoMode), 3);
  EXPECT_TRUE(m->bios().KeyBufferEmpty());
}

// A timer handler that takes its time while a key byte arrives: whether the keyboard interrupt
// reaches it depends on its interrupt flag and on its end of interrupt.
TEST(InterruptController, KeyboardWaitsForTheTimersEndOfInterrupt) {
  struct Case {
    const char* name;
    bool enableInside;  // the timer handler sets IF
    bool eoiInside;     // it sends the EOI itself; otherwise the foreground sends it afterwards
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {"IF set, EOI sent: nested", true, true, {"timer", "eoi", "key at depth 2", "iret"}},
      {"IF clear, EOI sent: after the return",
       false,
       true,
       {"timer", "eoi", "iret", "key at depth 1"}},
      {"IF set, no EOI: waits for the EOI",
       true,
       false,
       {"timer", "iret", "eoi", "key at depth 1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto m = std::make_unique<Machine>();
    std::vector<std::string> log;
    bool keyRequestedBeforeEoi = false;
    Hook(*m, 0x08, [&] {
      log.push_back("timer");
      if (c.enableInside) m->Sti();
      m->keyboard.Send(0x1E);
      for (int i = 0; i < 100; ++i) m->BusPoint();
      keyRequestedBeforeEoi = m->pic.Requested(1);
      if (c.eoiInside) {
        log.push_back("eoi");
        m->Out(0x20, 0x20);
        for (int i = 0; i < 100; ++i) m->BusPoint();
      }
      log.push_back("iret");
    });
    Hook(*m, 0x09, [&] {
      log.push_back("key at depth " + std::to_string(m->InterruptDepth()));
      m->In(0x60);
      m->Out(0x20, 0x20);
    });
    m->RunFor(Machine::TickTimeNs(1) + kMs);
    if (!c.eoiInside) {
      for (int i = 0; i < 100; ++i) m->BusPoint();  // still in service: nothing happens
      log.push_back("eoi");
      m->Out(0x20, 0x20);
      m->BusPoint();
    }
    EXPECT_TRUE(keyRequestedBeforeEoi);
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(m->pic.InService(0));
    EXPECT_FALSE(m->pic.InService(1));
  }
}

TEST(InterruptController, TimerGoesFirstWhenBothArePending) {
  auto m = std::make_unique<Machine>();
  std::vector<std::string> log;
  Hook(*m, 0x08, [&] {
    log.push_back("timer");
    m->Out(0x20, 0x20);
  });
  Hook(*m, 0x09, [&] {
    log.push_back("key");
    m->In(0x60);
    m->Out(0x20, 0x20);
  });
  m->Cli();
  m->keyboard.Send(0x1E);
  m->RunFor(Machine::TickTimeNs(1) + kMs);
  EXPECT_TRUE(log.empty());  // IF clear: nothing is delivered
  m->Sti();
  m->BusPoint();
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "key"}));
}

TEST(TimerTick, TheTickCountAdvancesAbout18Point2TimesASecond) {
  struct Case {
    int64_t seconds;
    u32 ticks;
  };
  // 1193182 Hz / 65536 = 18.2065 ticks a second.
  constexpr Case kCases[] = {{1, 18}, {10, 182}, {3600, 65543}};
  for (const Case& c : kCases) {
    auto m = std::make_unique<Machine>();
    m->RunFor(c.seconds * 1000 * kMs);
    EXPECT_EQ(TickCount(*m), c.ticks) << c.seconds << " s";  // the high word carries too
    EXPECT_EQ(m->TicksDelivered(), c.ticks);
    m->regs.ax = 0x0000;
    m->Int(0x1A);
    EXPECT_EQ(u32(m->regs.cx) << 16 | m->regs.dx, c.ticks);
  }
}

TEST(TimerTick, TheCountWrapsAtMidnightAndTheTimeServiceReportsItOnce) {
  auto m = std::make_unique<Machine>(MachineConfig{.startTicks = bda::kTicksPerDay - 1});
  m->RunFor(Machine::TickTimeNs(1) + kMs);
  EXPECT_EQ(TickCount(*m), 0u);
  m->regs.ax = 0x0000;
  m->Int(0x1A);
  EXPECT_EQ(m->regs.al(), 1);
  m->regs.ax = 0x0000;
  m->Int(0x1A);
  EXPECT_EQ(m->regs.al(), 0);
}

TEST(TimerTick, The1ChHookRunsAfterTheCountAndBeforeTheEndOfInterrupt) {
  auto m = std::make_unique<Machine>();
  std::vector<u32> countsSeen;
  int calledInService = 0;
  Hook(*m, 0x1C, [&] {
    countsSeen.push_back(TickCount(*m));
    if (m->pic.InService(0)) ++calledInService;
  });
  m->RunFor(1000 * kMs);
  EXPECT_EQ(countsSeen,
            (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(calledInService, 18);
  EXPECT_FALSE(m->pic.InService(0));
}

TEST(Machine, ACallThroughAVectorBoundToNothingIsAFault) {
  auto m = std::make_unique<Machine>();
  WriteVector(m->memory, 0x60, FarPtr{0, 0});  // an unused user vector
  EXPECT_THROW(m->Int(0x60), MachineFault);
  WriteVector(m->memory, 0x61, FarPtr{Bios::kSegment, 0x1234});
  EXPECT_THROW(m->Int(0x61), MachineFault);
  EXPECT_THROW(m->CallFar(FarPtr{0x5000, 0x0010}), MachineFault);
  EXPECT_EQ(m->InterruptDepth(), 0);
}

}  // namespace
}  // namespace pc
