// The modelled DOS: the loader with its PSP and environment, terminate and stay resident, the
// memory functions over the control block chain, and the current-PSP words.
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus/mcb.h"
#include "platform/machine.h"

namespace pc {
namespace {

// A program whose body is given by the test; it ends itself through INT 21h.
class ScriptedProgram : public Program {
 public:
  using Body = std::function<void(Machine&, const LoadInfo&)>;
  ScriptedProgram(Machine& m, const LoadInfo& load, Body body)
      : m_(m), load_(load), body_(std::move(body)) {}
  void Main() override { body_(m_, load_); }

 private:
  Machine& m_;
  LoadInfo load_;
  Body body_;
};

constexpr ProgramImage kImage{0x100, 0x40};
constexpr u16 kBlockParagraphs = 0x10 + 0x100 + 0x40;

void Register(Machine& m, const std::string& name, ScriptedProgram::Body body) {
  m.dos().RegisterProgram(name, kImage, [body](Machine& machine, const LoadInfo& load) {
    return std::make_unique<ScriptedProgram>(machine, load, body);
  });
}

void Terminate(Machine& m, u8 code) {
  m.regs.ax = u16(0x4C00 | code);
  m.Int(0x21);
}

void StayResident(Machine& m, u16 paragraphs) {
  m.regs.ax = 0x3100;
  m.regs.dx = paragraphs;
  m.Int(0x21);
}

struct Block {
  u16 segment;  // of the control block
  u8 type;
  u16 owner;
  u16 size;
};

// The chain from the first block that the list of lists names; fails the test when it is not
// well formed: 'M' blocks, each followed directly by the next, the 'Z' block ending at the top.
std::vector<Block> Chain(Machine& m) {
  const CpuRegisters saved = m.regs;
  m.regs.ax = 0x5200;
  m.Int(0x21);
  u16 seg = m.memory.Read16(m.regs.es, u16(m.regs.bx - 2));
  m.regs = saved;
  std::vector<Block> chain;
  for (int i = 0; i < 1000; ++i) {
    McbView b(m.memory, seg);
    EXPECT_TRUE(b.valid()) << "block at " << std::hex << seg;
    if (!b.valid()) return chain;
    chain.push_back({seg, b.type(), b.owner(), b.size()});
    if (b.type() == kMcbLast) {
      EXPECT_EQ(b.next(), Dos::kMemoryTop);
      return chain;
    }
    seg = b.next();
  }
  ADD_FAILURE() << "the chain does not end";
  return chain;
}

std::vector<Block> OwnedBy(const std::vector<Block>& chain, u16 psp) {
  std::vector<Block> out;
  for (const Block& b : chain) {
    if (b.owner == psp) out.push_back(b);
  }
  return out;
}

u32 FreeParagraphs(const std::vector<Block>& chain) {
  u32 n = 0;
  for (const Block& b : chain) {
    if (b.owner == 0) n += b.size + 1u;
  }
  return n;
}

std::string ReadString(const Memory& mem, u16 seg, u16& off) {
  std::string s;
  while (mem.Read8(seg, off) != 0 && s.size() < 1000) s += char(mem.Read8(seg, off++));
  ++off;
  return s;
}

class DosTest : public ::testing::Test {
 protected:
  u16 CurrentPsp() {
    m->regs.ax = 0x5100;
    m->Int(0x21);
    return m->regs.bx;
  }
  // INT 21h with AH = fn, BX and ES; returns whether the carry came back set.
  bool Call(u8 fn, u16 bx, u16 es = 0) {
    m->regs.ax = u16(fn << 8);
    m->regs.bx = bx;
    m->regs.es = es;
    m->Int(0x21);
    return m->regs.Flag(kCarry);
  }

  std::unique_ptr<Machine> m = std::make_unique<Machine>();
};

TEST_F(DosTest, ExecBuildsThePspAndTheEnvironmentAndTerminateFreesBoth) {
  const std::vector<Block> chainBefore = Chain(*m);
  const u16 parent = CurrentPsp();
  struct Seen {
    LoadInfo load;
    std::vector<Block> chain;
    u16 currentPsp = 0;
    u16 int20 = 0, memoryTop = 0, parentPsp = 0, environment = 0;
    std::string tail;
    u8 tailEnd = 0;
    std::vector<std::string> strings;
    u16 stringCount = 0;
    std::string path;
  } seen;
  Register(*m, "PROBE", [&](Machine& mm, const LoadInfo& load) {
    seen.load = load;
    seen.chain = Chain(mm);
    mm.regs.ax = 0x5100;
    mm.Int(0x21);
    seen.currentPsp = mm.regs.bx;
    const Memory& mem = mm.memory;
    seen.int20 = mem.Read16(load.psp, 0x00);
    seen.memoryTop = mem.Read16(load.psp, 0x02);
    seen.parentPsp = mem.Read16(load.psp, 0x16);
    const u8 length = mem.Read8(load.psp, 0x80);
    for (u16 i = 0; i < length; ++i) seen.tail += char(mem.Read8(load.psp, u16(0x81 + i)));
    seen.tailEnd = mem.Read8(load.psp, u16(0x81 + length));
    seen.environment = mem.Read16(load.psp, 0x2C);
    u16 off = 0;
    for (std::string s; !(s = ReadString(mem, seen.environment, off)).empty();) {
      seen.strings.push_back(s);
    }
    seen.stringCount = mem.Read16(seen.environment, off);
    off = u16(off + 2);
    seen.path = ReadString(mem, seen.environment, off);
    Terminate(mm, 7);
  });

  EXPECT_EQ(m->dos().Exec("probe", " one TWO"), 7);

  const u16 psp = seen.load.psp;
  EXPECT_EQ(seen.int20, 0x20CD);
  EXPECT_EQ(seen.load.blockParagraphs, kBlockParagraphs);
  EXPECT_EQ(seen.load.codeSegment, psp + 0x10);
  EXPECT_EQ(seen.memoryTop, psp + kBlockParagraphs);
  EXPECT_EQ(seen.parentPsp, parent);
  EXPECT_EQ(seen.tail, " one TWO");
  EXPECT_EQ(seen.tailEnd, 0x0D);
  EXPECT_EQ(seen.currentPsp, psp);
  ASSERT_FALSE(seen.strings.empty());
  for (const std::string& s : seen.strings) EXPECT_NE(s.find('='), std::string::npos) << s;
  EXPECT_EQ(seen.stringCount, 1);
  EXPECT_EQ(seen.path, "C:\\PROBE.EXE");

  // While it ran: its environment and its program block, both owned by its PSP.
  const std::vector<Block> owned = OwnedBy(seen.chain, psp);
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(owned[0].segment + 1, seen.environment);
  EXPECT_EQ(owned[0].type, kMcbMore);
  EXPECT_EQ(owned[1].segment + 1, psp);
  EXPECT_EQ(owned[1].size, kBlockParagraphs);
  EXPECT_EQ(owned[1].type, kMcbMore);

  // Afterwards: nothing of it is left, and the parent is current again.
  const std::vector<Block> chainAfter = Chain(*m);
  EXPECT_TRUE(OwnedBy(chainAfter, psp).empty());
  EXPECT_EQ(FreeParagraphs(chainAfter), FreeParagraphs(chainBefore));
  EXPECT_EQ(m->dos().LargestFree(), FreeParagraphs(chainBefore) - 1);
  EXPECT_EQ(CurrentPsp(), parent);
  EXPECT_TRUE(m->dos().LoadedPrograms().empty());
}

TEST_F(DosTest, StayResidentKeepsTheBlockSizedAsAsked) {
  u16 psp = 0;
  Register(*m, "TSR", [&](Machine& mm, const LoadInfo& load) {
    psp = load.psp;
    StayResident(mm, 0x60);
  });
  EXPECT_EQ(m->dos().Exec("tsr", ""), 0);
  const std::vector<Block> chain = Chain(*m);
  const std::vector<Block> owned = OwnedBy(chain, psp);
  ASSERT_EQ(owned.size(), 2u);  // the environment stays with it
  EXPECT_EQ(owned[1].segment + 1, psp);
  EXPECT_EQ(owned[1].size, 0x60);
  McbView after(m->memory, u16(psp + 0x60));
  EXPECT_TRUE(after.valid());
  EXPECT_EQ(after.owner(), 0);  // the rest of its load block is free again
  EXPECT_EQ(m->dos().LoadedPrograms().size(), 1u);
  EXPECT_EQ(CurrentPsp(), m->dos().CommandPsp());
}

TEST_F(DosTest, AllocateResizeAndFreeWorkOnTheChain) {
  const u16 owner = CurrentPsp();
  ASSERT_FALSE(Call(0x48, 0x100));
  const u16 seg = m->regs.ax;
  McbView block(m->memory, u16(seg - 1));
  EXPECT_EQ(block.owner(), owner);
  EXPECT_EQ(block.size(), 0x100);
  Chain(*m);

  // Shrinking leaves a free block behind it; growing takes it back.
  ASSERT_FALSE(Call(0x4A, 0x40, seg));
  EXPECT_EQ(block.size(), 0x40);
  EXPECT_EQ(McbView(m->memory, u16(seg + 0x40)).owner(), 0);
  Chain(*m);
  ASSERT_FALSE(Call(0x4A, 0x80, seg));
  EXPECT_EQ(block.size(), 0x80);
  Chain(*m);

  // More than there is: error 8, and function 48h tells the largest block.
  EXPECT_TRUE(Call(0x4A, 0xFFFF, seg));
  EXPECT_EQ(m->regs.ax, 8);
  EXPECT_EQ(block.size(), 0x80);
  EXPECT_TRUE(Call(0x48, 0xFFFF));
  EXPECT_EQ(m->regs.ax, 8);
  u16 largest = 0;
  for (const Block& b : Chain(*m)) {
    if (b.owner == 0) largest = std::max(largest, b.size);
  }
  EXPECT_EQ(m->regs.bx, largest);
  ASSERT_FALSE(Call(0x48, largest));  // and exactly that much can be had
  const u16 big = m->regs.ax;
  EXPECT_TRUE(Call(0x48, 1));
  ASSERT_FALSE(Call(0x49, 0, big));

  // Freeing gives the block back; a segment that is no block is error 9.
  EXPECT_FALSE(Call(0x49, 0, seg));
  EXPECT_EQ(block.owner(), 0);
  Chain(*m);
  EXPECT_TRUE(Call(0x49, 0, 0x1234));
  EXPECT_EQ(m->regs.ax, 9);
}

TEST(DosPspWords, SetAndGetPspUseAsManyWordsAsTheModelHas) {
  for (int words = 0; words <= 3; ++words) {
    SCOPED_TRACE(words);
    auto m = std::make_unique<Machine>(MachineConfig{.pspWordCount = words});
    const u16 command = m->dos().CommandPsp();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m->memory.Read16(Dos::kDataSegment, Dos::kPspWordOffsets[i]),
                i < words ? command : 0);
    }
    m->regs.ax = 0x5000;
    m->regs.bx = 0x1234;
    m->Int(0x21);
    m->regs.bx = 0;
    m->regs.ax = 0x5100;
    m->Int(0x21);
    EXPECT_EQ(m->regs.bx, 0x1234);
    EXPECT_EQ(m->dos().CurrentPsp(), 0x1234);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m->memory.Read16(Dos::kDataSegment, Dos::kPspWordOffsets[i]),
                i < words ? 0x1234 : 0);
    }
  }
}

}  // namespace
}  // namespace pc
