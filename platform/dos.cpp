// The modelled DOS's own state: start-up, the InDOS byte, the current-PSP words and the
// critical-error interrupt. INT 21h, the memory blocks, the loader and the console each have a
// file of their own (dos_*.cpp).
#include "platform/dos.h"
#include "bus/mcb.h"
#include "bus/psp.h"
#include "platform/bios.h"

namespace pc {

namespace {

constexpr u16 kInt21Entry = 0x0000;
constexpr u16 kInt28Entry = 0x0010;
constexpr u16 kInt24Entry = 0x0020;
constexpr u16 kInt20Entry = 0x0030;
constexpr u16 kCommandParagraphs = 0x0400;  // the prompt's own block

}  // namespace

Dos::Dos(Machine& machine) : m_(machine) {}
Dos::~Dos() = default;

void Dos::Boot() {
  Memory& mem = m_.memory;
  auto bind = [&](u8 vector, u16 offset, std::function<void()> fn) {
    const FarPtr at{kCodeSegment, offset};
    WriteVector(mem, vector, at);
    m_.Bind(at, this, std::move(fn));
  };
  bind(0x21, kInt21Entry, [this] { Int21(); });
  bind(0x28, kInt28Entry, [this] { Int28(); });
  // DOS's own idle handler does nothing: a wait that calls it may be skipped.
  m_.SetQuietTick(FarPtr{kCodeSegment, kInt28Entry},
                  QuietTick{nullptr, [](void*) { return true; }, nullptr, nullptr});
  bind(0x24, kInt24Entry, [this] { Int24(); });
  bind(0x20, kInt20Entry, [this] {
    m_.regs.ax = 0x4C00;
    Int21();
  });
  for (u8 v : {0x22, 0x23}) WriteVector(mem, v, Bios::kDummyIret);
  m_.SetOutermostReturnHook([](void* dos) { static_cast<Dos*>(dos)->ReapFreedPrograms(); }, this);

  // Standard handles: 0 input, 1 and 2 the console, 3 AUX, 4 the printer.
  sfts_.assign(5, nullptr);
  mem.Write16(kDataSegment, u16(kListOfListsOffset - 2), kFirstMcb);

  McbView first(mem, kFirstMcb);
  first.set_type(kMcbLast);
  first.set_owner(0);
  first.set_size(u16(kMemoryTop - kFirstMcb - 1));

  // The command prompt: its environment and its own block, as the first programs in memory.
  const u16 env = Allocate(4, 8);
  commandPsp_ = Allocate(kCommandParagraphs, 8);
  McbView(mem, u16(env - 1)).set_owner(commandPsp_);
  McbView(mem, u16(commandPsp_ - 1)).set_owner(commandPsp_);
  PspView command(m_, commandPsp_);
  command.set_int20();
  command.set_memoryTop(u16(commandPsp_ + kCommandParagraphs));
  command.set_parent(commandPsp_);
  command.set_environment(env);
  // Handles 0-4 on the standard files, 2 (the error output) on the console like 1.
  for (int i = 0; i < PspView::kHandleSlots; ++i)
    command.set_handle(i, i < 5 ? u8(i == 2 ? 1 : i) : PspView::kClosed);
  mem.WriteString(FarPtr{env, 0}.Linear(),
                  std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0", 33));
  SetCurrentPsp(commandPsp_);
  dta_ = FarPtr{commandPsp_, 0x80};
  m_.regs.ds = m_.regs.es = m_.regs.cs = commandPsp_;
  m_.regs.ss = commandPsp_;
  m_.regs.sp = 0xFFFE;
}

u8 Dos::InDos() const {
  return m_.memory.Read8(kDataSegment, kInDosOffset);
}

void Dos::EnterDos() {
  Memory& mem = m_.memory;
  mem.Write8(kDataSegment, kInDosOffset, u8(mem.Read8(kDataSegment, kInDosOffset) + 1));
}

void Dos::LeaveDos() {
  Memory& mem = m_.memory;
  const u8 level = mem.Read8(kDataSegment, kInDosOffset);
  mem.Write8(kDataSegment, kInDosOffset, level ? u8(level - 1) : 0);
}

u16 Dos::CurrentPsp() const {
  const int words = m_.config().pspWordCount;
  return words > 0 ? m_.memory.Read16(kDataSegment, kPspWordOffsets[0]) : currentPspShadow_;
}

void Dos::SetCurrentPsp(u16 psp) {
  currentPspShadow_ = psp;
  const int words = std::clamp(m_.config().pspWordCount, 0, 3);
  for (int i = 0; i < words; ++i) m_.memory.Write16(kDataSegment, kPspWordOffsets[i], psp);
}

u8 Dos::CriticalError() {
  Memory& mem = m_.memory;
  mem.Write8(kDataSegment, kCritErrOffset, 1);
  const CpuRegisters saved = m_.regs;
  m_.regs.ax = 0x0000;  // a read error on drive A:
  m_.regs.di = 0x0002;  // drive not ready
  m_.Int(0x24);
  const u8 action = m_.regs.al();
  m_.regs = saved;
  mem.Write8(kDataSegment, kCritErrOffset, 0);
  return action;
}

void Dos::Int24() {
  // COMMAND's own handler asks "Abort, Retry, Ignore, Fail?"; the model records the prompt and
  // answers fail.
  ++criticalErrorPrompts_;
  m_.regs.set_al(3);
}

}  // namespace pc
