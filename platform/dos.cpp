#include "platform/dos.h"

#include <algorithm>
#include <cctype>

#include "platform/bios.h"
#include "platform/bios_data.h"
#include "platform/mcb.h"

namespace pc {

namespace {

constexpr u16 kInt21Entry = 0x0000;
constexpr u16 kInt28Entry = 0x0010;
constexpr u16 kInt24Entry = 0x0020;
constexpr u16 kInt20Entry = 0x0030;
constexpr u16 kCommandParagraphs = 0x0400;  // the prompt's own block

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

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

  // Standard handles: 0 input, 1 and 2 the console, 3 AUX, 4 the printer.
  sfts_.assign(5, nullptr);
  mem.Write16(kDataSegment, u16(kListOfListsOffset - 2), kFirstMcb);

  McbView first(mem, kFirstMcb);
  first.set_type(McbView::kLast);
  first.set_owner(0);
  first.set_size(u16(kMemoryTop - kFirstMcb - 1));

  // The command prompt: its environment and its own block, as the first programs in memory.
  const u16 env = Allocate(4, 8);
  commandPsp_ = Allocate(kCommandParagraphs, 8);
  McbView(mem, u16(env - 1)).set_owner(commandPsp_);
  McbView(mem, u16(commandPsp_ - 1)).set_owner(commandPsp_);
  mem.Write16(commandPsp_, 0x00, 0x20CD);
  mem.Write16(commandPsp_, 0x02, u16(commandPsp_ + kCommandParagraphs));
  mem.Write16(commandPsp_, 0x16, commandPsp_);
  mem.Write16(commandPsp_, 0x2C, env);
  for (u16 i = 0; i < 20; ++i)
    mem.Write8(commandPsp_, u16(0x18 + i), i < 5 ? u8(i == 2 ? 1 : i) : 0xFF);
  mem.WriteString(FarPtr{env, 0}.Linear(),
                  std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0", 33));
  SetCurrentPsp(commandPsp_);
  dta_ = FarPtr{commandPsp_, 0x80};
  m_.regs.ds = m_.regs.es = m_.regs.cs = commandPsp_;
  m_.regs.ss = commandPsp_;
  m_.regs.sp = 0xFFFE;
}

void Dos::RegisterProgram(const std::string& name, ProgramImage image, ProgramFactory factory) {
  registry_[Upper(name)] = {image, std::move(factory)};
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

void Dos::MergeFree() {
  Memory& mem = m_.memory;
  for (u16 seg = kFirstMcb;;) {
    McbView block(mem, seg);
    if (!block.valid() || block.type() == McbView::kLast) return;
    McbView next(mem, block.next());
    if (block.owner() == 0 && next.valid() && next.owner() == 0) {
      block.set_size(u16(block.size() + next.size() + 1));
      block.set_type(next.type());
      continue;
    }
    seg = block.next();
  }
}

u16 Dos::Allocate(u16 paragraphs, u16 owner) {
  MergeFree();
  Memory& mem = m_.memory;
  for (u16 seg = kFirstMcb;;) {
    McbView block(mem, seg);
    if (!block.valid()) return 0;
    if (block.owner() == 0 && block.size() >= paragraphs) {
      if (block.size() > paragraphs) {
        McbView rest(mem, u16(seg + paragraphs + 1));
        rest.set_type(block.type());
        rest.set_owner(0);
        rest.set_size(u16(block.size() - paragraphs - 1));
        block.set_type(McbView::kMore);
        block.set_size(paragraphs);
      }
      block.set_owner(owner);
      return u16(seg + 1);
    }
    if (block.type() == McbView::kLast) return 0;
    seg = block.next();
  }
}

u16 Dos::LargestFree() const {
  const_cast<Dos*>(this)->MergeFree();
  u16 largest = 0;
  for (u16 seg = kFirstMcb;;) {
    McbView block(m_.memory, seg);
    if (!block.valid()) return largest;
    if (block.owner() == 0) largest = std::max(largest, block.size());
    if (block.type() == McbView::kLast) return largest;
    seg = block.next();
  }
}

void Dos::Free(u16 segment) {
  McbView(m_.memory, u16(segment - 1)).set_owner(0);
}

u16 Dos::Resize(u16 segment, u16 paragraphs) {
  Memory& mem = m_.memory;
  McbView block(mem, u16(segment - 1));
  if (!block.valid()) return 9;
  if (paragraphs > block.size()) {
    MergeFree();
    McbView next(mem, block.next());
    if (block.type() == McbView::kLast || next.owner() != 0 ||
        block.size() + next.size() + 1 < paragraphs) {
      return 8;
    }
    block.set_size(u16(block.size() + next.size() + 1));
    block.set_type(next.type());
  }
  if (paragraphs < block.size()) {
    McbView rest(mem, u16(segment + paragraphs));
    rest.set_type(block.type());
    rest.set_owner(0);
    rest.set_size(u16(block.size() - paragraphs - 1));
    block.set_type(McbView::kMore);
    block.set_size(paragraphs);
  }
  return 0;
}

void Dos::WriteHandle(u16 handle, std::string_view text) {
  const u16 psp = CurrentPsp();
  if (handle >= 20) return;
  const u8 sft = m_.memory.Read8(psp, u16(0x18 + handle));
  if (sft == kPrinterHandle) {
    for (char c : text) PrintByte(u8(c));
    return;
  }
  if (sft < sfts_.size() && sfts_[sft]) sfts_[sft](text);
}

u8 Dos::CriticalError() {
  Memory& mem = m_.memory;
  mem.Write8(kDataSegment, kCritErrOffset, 1);
  const Registers saved = m_.regs;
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

void Dos::PrintByte(u8 c) {
  (void)c;
  m_.regs.set_ah(0x05);
  m_.Int(0x21);
}

bool Dos::PromptIdle() {
  m_.regs.set_ah(0x0B);
  m_.Int(0x21);
  return m_.regs.al() != 0;
}

void Dos::Int21() {
  Registers& r = m_.regs;
  Memory& mem = m_.memory;
  const u8 fn = r.ah();
  auto setCarry = [&](bool on) { m_.SetReturnFlag(kCarry, on); };
  auto keyWaiting = [&] {
    const Registers saved = r;
    r.set_ah(0x01);
    m_.Int(0x16);
    const bool waiting = !r.Flag(kZero);
    r = saved;
    return waiting;
  };
  const bool counts = fn != 0x33 && fn != 0x50 && fn != 0x51 && fn != 0x62;
  if (counts) EnterDos();
  struct Leave {
    Dos* dos;
    bool on;
    ~Leave() {
      if (on) dos->LeaveDos();
    }
  } leave{this, counts};
  m_.Sti();

  switch (fn) {
    case 0x01:
    case 0x07:
    case 0x08: {
      if (scanPending_) {  // the second half of an extended key
        scanPending_ = false;
        r.set_al(pendingScan_);
        return;
      }
      while (!keyWaiting()) m_.Int(0x28);
      const Registers saved = r;
      r.set_ah(0x00);
      m_.Int(0x16);
      const u8 c = r.al();
      if (c == 0) {
        pendingScan_ = r.ah();
        scanPending_ = true;
      }
      r = saved;
      r.set_al(c);
      if (fn == 0x01 && c && sfts_[1]) sfts_[1](std::string(1, char(c)));
      return;
    }
    case 0x02:
      WriteHandle(1, std::string(1, char(r.dl())));
      return;
    case 0x05:
      m_.Sti();
      while (printerOffline) {
        const u8 action = CriticalError();
        if (action != 1) break;  // anything but retry gives up the byte
      }
      // The printer takes about a tick for a byte; DOS waits inside the call meanwhile.
      {
        const uint64_t next = m_.TicksDelivered() + 1;
        const int64_t until = Machine::TickTimeNs(next) + Machine::TickTimeNs(1) / 2;
        m_.Compute(until - m_.NowNs());
      }
      return;
    case 0x09: {
      std::string text;
      for (u16 off = r.dx; mem.Read8(r.ds, off) != '$' && text.size() < 65535; ++off) {
        text += char(mem.Read8(r.ds, off));
      }
      WriteHandle(1, text);
      return;
    }
    case 0x0B:
      m_.Int(0x28);
      r.set_al(scanPending_ || keyWaiting() ? 0xFF : 0x00);
      return;
    case 0x19:
      r.set_al(2);
      return;
    case 0x1A:
      dta_ = FarPtr{r.ds, r.dx};
      return;
    case 0x25:
      WriteVector(mem, r.al(), FarPtr{r.ds, r.dx});
      return;
    case 0x2A: {
      r.cx = u16(m_.config().year);
      r.set_dh(u8(m_.config().month));
      r.set_dl(u8(m_.config().day));
      // Zeller-style weekday, 0 = Sunday.
      int y = m_.config().year, mo = m_.config().month;
      if (mo < 3) {
        mo += 12;
        --y;
      }
      const int k = y % 100, j = y / 100;
      const int h = (m_.config().day + 13 * (mo + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
      r.set_al(u8((h + 6) % 7));
      return;
    }
    case 0x2C: {
      const u32 ticks = mem.Read16(bda::kSegment, bda::kTickCount) |
                        u32(mem.Read16(bda::kSegment, bda::kTickCount + 2)) << 16;
      const uint64_t hundredths = uint64_t(ticks) * 6553600 / Speaker::kTimerHz;
      r.set_ch(u8(hundredths / 360000));
      r.set_cl(u8(hundredths / 6000 % 60));
      r.set_dh(u8(hundredths / 100 % 60));
      r.set_dl(u8(hundredths % 100));
      return;
    }
    case 0x2F:
      r.es = dta_.segment;
      r.bx = dta_.offset;
      return;
    case 0x30:
      r.ax = 0x0005;
      return;
    case 0x31:
      throw Exit{r.al(), true, r.dx};
    case 0x33:
      if (r.al() == 0x00)
        r.set_dl(breakChecking_ ? 1 : 0);
      else if (r.al() == 0x01)
        breakChecking_ = r.dl() != 0;
      return;
    case 0x34:
      r.es = kDataSegment;
      r.bx = kInDosOffset;
      return;
    case 0x35: {
      const FarPtr v = ReadVector(mem, r.al());
      r.es = v.segment;
      r.bx = v.offset;
      return;
    }
    case 0x40: {
      std::string text;
      for (u16 i = 0; i < r.cx; ++i) text += char(mem.Read8(r.ds, u16(r.dx + i)));
      WriteHandle(r.bx, text);
      r.ax = r.cx;
      setCarry(false);
      return;
    }
    case 0x48: {
      const u16 seg = Allocate(r.bx, CurrentPsp());
      if (seg) {
        r.ax = seg;
        setCarry(false);
      } else {
        r.ax = 8;
        r.bx = LargestFree();
        setCarry(true);
      }
      return;
    }
    case 0x49: {
      McbView block(mem, u16(r.es - 1));
      if (!block.valid()) {
        r.ax = 9;
        setCarry(true);
        return;
      }
      block.set_owner(0);
      setCarry(false);
      return;
    }
    case 0x4A: {
      const u16 error = Resize(r.es, r.bx);
      r.ax = error;
      setCarry(error != 0);
      return;
    }
    case 0x4C:
      throw Exit{r.al(), false, 0};
    case 0x4D:
      r.ax = lastExitCode_;
      return;
    case 0x50:
      SetCurrentPsp(r.bx);
      return;
    case 0x51:
    case 0x62:
      r.bx = CurrentPsp();
      return;
    case 0x52:
      r.es = kDataSegment;
      r.bx = kListOfListsOffset;
      return;
    default:
      r.set_al(0);
      return;
  }
}

int Dos::Exec(std::string_view name, std::string_view commandTail, OutputSink out) {
  Memory& mem = m_.memory;
  const auto found = registry_.find(Upper(name));
  auto say = [&](std::string_view text) {
    if (out)
      out(text);
    else if (sfts_[1])
      sfts_[1](text);
  };
  if (found == registry_.end()) {
    say("Bad command or file name\r\n");
    return -1;
  }
  const ProgramImage image = found->second.first;
  const u16 parent = CurrentPsp();

  const std::string program = "C:\\" + found->first + ".EXE";
  std::string environment("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0", 35);
  environment += program;
  environment += '\0';
  const u16 envParagraphs = u16((environment.size() + 15) / 16);
  const u16 blockParagraphs = u16(0x10 + image.imageParagraphs + image.extraParagraphs);
  const u16 env = Allocate(envParagraphs, 0xFFFF);
  const u16 psp = env ? Allocate(blockParagraphs, 0xFFFF) : 0;
  if (!psp) {
    if (env) Free(env);
    say("Not enough memory\r\n");
    return -1;
  }
  McbView(mem, u16(env - 1)).set_owner(psp);
  McbView(mem, u16(psp - 1)).set_owner(psp);
  mem.WriteString(FarPtr{env, 0}.Linear(), environment);

  // The program segment prefix.
  mem.Fill(FarPtr{psp, 0}.Linear(), 256, 0);
  mem.Write16(psp, 0x00, 0x20CD);
  mem.Write16(psp, 0x02, u16(psp + blockParagraphs));
  mem.WriteFar(psp, 0x0A, ReadVector(mem, 0x22));
  mem.WriteFar(psp, 0x0E, ReadVector(mem, 0x23));
  mem.WriteFar(psp, 0x12, ReadVector(mem, 0x24));
  mem.Write16(psp, 0x16, parent);
  for (u16 i = 0; i < 20; ++i) mem.Write8(psp, u16(0x18 + i), mem.Read8(parent, u16(0x18 + i)));
  size_t sinkIndex = 0;
  if (out) {
    const auto freeSlot = std::find(sfts_.begin() + 5, sfts_.end(), nullptr);
    sinkIndex = size_t(freeSlot - sfts_.begin());
    if (freeSlot == sfts_.end())
      sfts_.push_back(out);
    else
      *freeSlot = out;
    mem.Write8(psp, 0x19, u8(sinkIndex));
    mem.Write8(psp, 0x1A, u8(sinkIndex));
  }
  mem.Write16(psp, 0x2C, env);
  mem.Write16(psp, 0x32, 20);
  mem.WriteFar(psp, 0x34, FarPtr{psp, 0x18});
  const std::string tail(commandTail.substr(0, 126));
  mem.Write8(psp, 0x80, u8(tail.size()));
  mem.WriteString(FarPtr{psp, 0x81}.Linear(), tail);
  mem.Write8(psp, u16(0x81 + tail.size()), 0x0D);

  LoadInfo info;
  info.psp = psp;
  info.codeSegment = u16(psp + 0x10);
  info.blockParagraphs = blockParagraphs;
  info.stackSegment = u16(psp + blockParagraphs - 125);
  info.stackPointer = 2000;

  const Registers parentRegs = m_.regs;
  const FarPtr parentDta = dta_;
  SetCurrentPsp(psp);
  dta_ = FarPtr{psp, 0x80};
  m_.regs.ds = m_.regs.es = psp;
  m_.regs.cs = info.codeSegment;
  m_.regs.ip = 0;
  m_.regs.ss = info.stackSegment;
  m_.regs.sp = info.stackPointer;

  loaded_.push_back({psp, found->second.second(m_, info), true});
  Program* copy = loaded_.back().program.get();
  Exit exit{0, false, 0};
  ++copy->activeFrames;
  try {
    copy->Main();
  } catch (const Exit& e) {
    exit = e;
  } catch (...) {
    --copy->activeFrames;
    throw;
  }
  --copy->activeFrames;

  WriteVector(mem, 0x22, mem.ReadFar(psp, 0x0A));
  WriteVector(mem, 0x23, mem.ReadFar(psp, 0x0E));
  WriteVector(mem, 0x24, mem.ReadFar(psp, 0x12));
  if (exit.resident) {
    Resize(psp, std::max<u16>(exit.keepParagraphs, 6));
  } else {
    for (u16 seg = kFirstMcb;;) {
      McbView block(mem, seg);
      if (!block.valid()) break;
      if (block.owner() == psp) block.set_owner(0);
      if (block.type() == McbView::kLast) break;
      seg = block.next();
    }
  }
  if (sinkIndex) sfts_[sinkIndex] = nullptr;
  for (auto& entry : loaded_) {
    if (entry.program.get() == copy) entry.running = false;
  }
  m_.regs = parentRegs;
  dta_ = parentDta;
  SetCurrentPsp(parent);
  lastExitCode_ = exit.code;
  ReapFreedPrograms();
  return exit.code;
}

std::vector<Program*> Dos::LoadedPrograms() const {
  std::vector<Program*> out;
  for (const auto& entry : loaded_) out.push_back(entry.program.get());
  return out;
}

void Dos::ReapFreedPrograms() {
  std::erase_if(loaded_, [this](Loaded& entry) {
    if (entry.running || entry.program->activeFrames > 0) return false;
    if (McbView(m_.memory, u16(entry.psp - 1)).owner() == entry.psp) return false;
    m_.UnbindOwner(entry.program.get());
    return true;
  });
}

}  // namespace pc
