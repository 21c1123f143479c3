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
#include "platform/foreground.h"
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

// A program's call through the bus loads its block into the CPU and stores the answer back into
// the block, flags included; the CPU has its own registers back afterwards, as compiled code
// around an INT keeps its own.
TEST(Machine, ABusCallAnswersInItsBlockAndGivesTheCpuItsRegistersBack) {
  auto m = std::make_unique<Machine>();
  Hook(*m, 0x60, [&] {
    Registers& r = m->regs;
    r.dx = u16(r.ax + r.bx);
    r.es = 0x1234;
    m->SetReturnFlag(kCarry, true);
  });
  m->regs.ax = 0xAAAA;
  m->regs.dx = 0xDDDD;
  m->regs.es = 0xEEEE;
  Registers block;
  block.ax = 0x0100;
  block.bx = 0x0023;
  Bus& bus = *m;
  bus.Int(0x60, block);
  EXPECT_EQ(block.dx, 0x0123);
  EXPECT_EQ(block.es, 0x1234);
  EXPECT_EQ(block.ax, 0x0100);
  EXPECT_TRUE(block.Flag(kCarry));
  EXPECT_TRUE(block.Flag(kInterrupt));
  EXPECT_EQ(m->regs.ax, 0xAAAA);
  EXPECT_EQ(m->regs.dx, 0xDDDD);
  EXPECT_EQ(m->regs.es, 0xEEEE);
  EXPECT_TRUE(m->InterruptsEnabled());
}

// A tick that falls due while a service runs with interrupts off is taken the moment it returns,
// before the caller gets to read its answer.
TEST(Machine, ATickDueDuringACallComesRightAfterItReturns) {
  auto m = std::make_unique<Machine>();
  std::vector<std::string> seen;
  Hook(*m, 0x60, [&] {
    const uint64_t ticks = m->TicksDelivered();
    while (m->TicksDelivered() == ticks) m->BusPoint();  // IF is clear: the tick waits
    seen.push_back("returns");
  });
  const FarPtr old = ReadVector(m->memory, 0x1C);
  Hook(*m, 0x1C, [&] {
    seen.push_back("tick");
    m->CallAsInterrupt(old);
  });
  Registers block;
  Bus& bus = *m;
  bus.Int(0x60, block);
  seen.push_back("caller reads");
  EXPECT_EQ(seen, (std::vector<std::string>{"returns", "tick", "caller reads"}));
}

// With a phase of N bus points a tick comes N bus points after its time; the timer keeps its
// rate, so two seconds of ticks come out the same.
TEST(Machine, ThePhaseDelaysEachTickByItsBusPointsAndKeepsTheRate) {
  for (int phase : {0, 1, 7, 40}) {
    SCOPED_TRACE(phase);
    auto m = std::make_unique<Machine>(MachineConfig{.eventPhase = phase});
    std::vector<int64_t> late;
    const FarPtr old = ReadVector(m->memory, 0x1C);
    Hook(*m, 0x1C, [&] {
      late.push_back(int64_t(m->NowNs() - Machine::TickTimeNs(m->TicksDelivered())));
      m->CallAsInterrupt(old);
    });
    // A foreground that only makes bus points: every one costs the same time.
    while (m->TicksDelivered() < 36) m->In(0x61);
    EXPECT_EQ(TickCount(*m), 36u);
    ASSERT_EQ(late.size(), 36u);
    for (int64_t ns : late) {
      // The tick is raised at the (phase + 1)-th bus point from its time on, and the INT 08h
      // handler makes one more before INT 1Ch.
      EXPECT_GE(ns, int64_t(phase) * 2000);
      EXPECT_LE(ns, int64_t(phase + 2) * 2000);
    }
  }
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

// A handler on 1Ch that counts its ticks in the data segment of a program: one call at a time, or,
// where it states so, many at once while it has nothing to do.
struct TickCounter {
  Machine& m;
  bool busy = false;  // while set, a tick is no longer a no-op for it
  int calls = 0;
  u32 Count() const { return m.memory.Read16(0x3000, 0) | u32(m.memory.Read16(0x3000, 2)) << 16; }
  void Add(uint64_t n) {
    const u32 count = u32(Count() + n);
    m.memory.Write16(0x3000, 0, u16(count));
    m.memory.Write16(0x3000, 2, u16(count >> 16));
  }
  void Install(bool statesQuiet) {
    const FarPtr old = ReadVector(m.memory, 0x1C);
    const FarPtr at{kTestSegment, 0x01C0};
    m.Bind(at, nullptr, [this, old] {
      ++calls;
      Add(1);
      m.CallAsInterrupt(old);
    });
    WriteVector(m.memory, 0x1C, at);
    static FarPtr chained;
    chained = old;
    if (statesQuiet) {
      m.SetQuietTick(at,
                     QuietTick{this, [](void* c) { return !static_cast<TickCounter*>(c)->busy; },
                               [](void*) { return chained; },
                               [](void* c, uint64_t n) { static_cast<TickCounter*>(c)->Add(n); }});
    }
  }
};

// The same hour around midnight, with a key typed and a handler that gets busy on the way, run
// once with every tick delivered and once with the quiet ones counted in a batch: everything
// that can be seen afterwards is the same, and the batch really skipped the calls.
TEST(TimerTick, QuietTicksCountedInABatchLeaveWhatEachTickWouldHaveLeft) {
  struct Run {
    u32 biosCount, handlerCount;
    u8 midnight;
    uint64_t ticks;
    int64_t nowNs;
    std::string typed;
    int calls;
  };
  const int64_t kHour = 3600LL * 1000 * kMs;
  auto run = [&](ForegroundActivity activity, bool statesQuiet) {
    auto m = std::make_unique<Machine>(MachineConfig{.startTicks = bda::kTicksPerDay - 30000});
    Timeline timeline;
    m->SetEventSource(&timeline);
    TickCounter counter{*m};
    counter.Install(statesQuiet);
    timeline.At(kHour / 3, [&] {
      m->keyboard.Send(0x1E);
      m->keyboard.Send(0x9E);
    });
    timeline.At(kHour * 2 / 3, [&] { counter.busy = true; });
    timeline.At(kHour, [] {});
    Foreground foreground(*m);
    foreground.activity = activity;
    foreground.RunUntil(kHour);
    return Run{TickCount(*m),       counter.Count(), m->memory.Read8(bda::kSegment, bda::kMidnight),
               m->TicksDelivered(), m->NowNs(),      foreground.typed,
               counter.calls};
  };
  for (const auto activity : {ForegroundActivity::kPrompt, ForegroundActivity::kCompute,
                              ForegroundActivity::kBusyInDos}) {
    SCOPED_TRACE(int(activity));
    const Run each = run(activity, false);
    const Run batched = run(activity, true);
    // An hour of ticks (the busy foreground prints a byte beyond it), midnight on the way.
    EXPECT_GE(each.handlerCount, 65543u);
    EXPECT_LE(each.handlerCount, 65545u);
    EXPECT_EQ(each.calls, int(each.handlerCount));
    EXPECT_EQ(each.biosCount, each.handlerCount - 30000);
    EXPECT_EQ(each.midnight, 1);
    EXPECT_EQ(batched.biosCount, each.biosCount);
    EXPECT_EQ(batched.handlerCount, each.handlerCount);
    EXPECT_EQ(batched.midnight, each.midnight);
    EXPECT_EQ(batched.ticks, each.ticks);
    EXPECT_EQ(batched.typed, each.typed);
    EXPECT_EQ(batched.nowNs, each.nowNs);
    // Called for the ticks around the key and for every tick once it was busy.
    EXPECT_LT(batched.calls, each.calls / 3 + 10);
    EXPECT_GT(batched.calls, each.calls / 3 - 10);
  }
}

// The prompt calls the idle interrupt on every round of its wait: a handler there that states
// nothing about such a call keeps the wait tick by tick.
TEST(TimerTick, AnIdleHandlerThatStatesNothingKeepsThePromptTickByTick) {
  for (const bool idleStatesQuiet : {false, true}) {
    SCOPED_TRACE(idleStatesQuiet);
    auto m = std::make_unique<Machine>();
    Timeline timeline;
    m->SetEventSource(&timeline);
    TickCounter counter{*m};
    counter.Install(true);
    const FarPtr oldIdle = ReadVector(m->memory, 0x28);
    int idleCalls = 0;
    Hook(*m, 0x28, [&] {
      ++idleCalls;
      m->CallAsInterrupt(oldIdle);
    });
    if (idleStatesQuiet) {
      m->SetQuietTick(ReadVector(m->memory, 0x28),
                      QuietTick{nullptr, [](void*) { return true; }, nullptr, nullptr});
    }
    timeline.At(600 * 1000 * kMs, [] {});
    Foreground foreground(*m);
    foreground.RunUntil(600 * 1000 * kMs);
    EXPECT_EQ(counter.Count(), 10923u);  // ten minutes of ticks either way
    if (idleStatesQuiet)
      EXPECT_LT(counter.calls, 5);
    else
      EXPECT_EQ(counter.calls, 10923);
  }
}

// A program that waits for a key and asks DOS for the time on every round would see the time
// jump: its ticks are all delivered.
TEST(TimerTick, AKeyWaitThatReadsTheTimeOfDaySeesEveryTick) {
  auto m = std::make_unique<Machine>();
  Timeline timeline;
  m->SetEventSource(&timeline);
  TickCounter counter{*m};
  counter.Install(true);
  timeline.At(600 * 1000 * kMs, [] {});
  while (m->NowNs() < 600 * 1000 * kMs) {
    m->regs.ax = 0x2C00;
    m->Int(0x21);
    m->regs.ax = 0x0100;
    m->Int(0x16);
  }
  EXPECT_EQ(counter.calls, 10923);
}

// Each device answers its own ports, decoded in full; a port nobody decodes reads FFh.
TEST(Board, EachPortReachesItsOwnDeviceOnly) {
  auto m = std::make_unique<Machine>();
  m->Out(0x21, 0x5A);
  EXPECT_EQ(m->In(0x21), 0x5A);  // the interrupt mask
  EXPECT_EQ(m->In(0x421), 0xFF);
  m->Out(0x421, 0x00);
  EXPECT_EQ(m->In(0x21), 0x5A);
  m->Out(0x21, 0x00);
  m->Out(0x61, 0x4C);
  EXPECT_EQ(m->In(0x61), 0x4C);  // the speaker's port keeps what was written
  EXPECT_EQ(m->In(0x1061), 0xFF);
  m->Out(0x13D8, 0x09);
  EXPECT_EQ(m->cgaModeRegister(), 0x29);
  m->Out(0x3D8, 0x09);
  EXPECT_EQ(m->cgaModeRegister(), 0x09);
  EXPECT_EQ(m->In(0x3D8), 0xFF);  // write-only
  EXPECT_EQ(m->In(0x300), 0xFF);
}

// A handler that calls itself through its vector: 64 frames deep is allowed, one more is a fault
// that says so instead of overwriting the first frame.
TEST(Machine, CallsNestedDeeperThan64FramesAreAFault) {
  auto m = std::make_unique<Machine>();
  int deepest = 0, limit = 0;
  Hook(*m, 0x60, [&] {
    deepest = std::max(deepest, m->InterruptDepth());
    if (m->InterruptDepth() < limit) m->Int(0x60);
  });
  limit = Machine::kMaxFrames;
  m->Int(0x60);
  EXPECT_EQ(deepest, 64);
  limit = Machine::kMaxFrames + 1;
  try {
    m->Int(0x60);
    ADD_FAILURE() << "no fault";
  } catch (const MachineFault& fault) {
    EXPECT_NE(std::string(fault.what()).find("deeper than 64"), std::string::npos) << fault.what();
  }
}

}  // namespace
}  // namespace pc
