// The loader: the programs that can be run, loading one into memory with its environment and
// PSP, running it, ending it or keeping it resident, and letting a freed copy go once nothing of
// it runs any more.
#include <algorithm>
#include <cctype>

#include "bus/mcb.h"
#include "bus/psp.h"
#include "platform/dos.h"

namespace pc {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Names are folded to upper case here and in Exec, so lookup ignores case. Registering a name
// again replaces its entry.
void Dos::RegisterProgram(const std::string& name, ProgramImage image, ProgramFactory factory) {
  registry_[Upper(name)] = {image, std::move(factory)};
}

// Runs the program to its end inside this call and returns its exit code, or -1 if the name is
// unknown or memory runs out.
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
  // The length is given because the literal holds zero bytes: the variables take 32, then come the
  // empty string that ends them and the word 1 before the program's path.
  std::string environment("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0", 35);
  environment += program;
  environment += '\0';
  // Rounds up to whole paragraphs: for KEYHOOK 35 + 14 + 1 = 50 bytes, so 4.
  const u16 envParagraphs = u16((environment.size() + 15) / 16);
  const u16 blockParagraphs = u16(0x10 + image.imageParagraphs + image.extraParagraphs);
  // The PSP segment is not known yet, so 0xFFFF marks the block as taken. With owner 0 the next
  // Allocate could hand it out again.
  const u16 env = Allocate(envParagraphs, 0xFFFF);
  const u16 psp = env ? Allocate(blockParagraphs, 0xFFFF) : 0;
  if (!psp) {
    if (env) Free(env);
    say("Not enough memory\r\n");
    return -1;
  }
  // With the PSP as owner of both blocks, FreeBlocksOf(psp) releases the environment too.
  McbView(mem, u16(env - 1)).set_owner(psp);
  McbView(mem, u16(psp - 1)).set_owner(psp);
  mem.WriteString(FarPtr{env, 0}.Linear(), environment);

  // The program segment prefix: the parent's handles, but standard output and error to the
  // caller's own sink when it gave one.
  mem.Fill(FarPtr{psp, 0}.Linear(), 256, 0);
  PspView prefix(m_, psp);
  const PspView parentPrefix(m_, parent);
  prefix.set_int20();
  prefix.set_memoryTop(u16(psp + blockParagraphs));
  prefix.set_savedVector(PspView::kTerminateVector, ReadVector(mem, 0x22));
  prefix.set_savedVector(PspView::kBreakVector, ReadVector(mem, 0x23));
  prefix.set_savedVector(PspView::kCriticalVector, ReadVector(mem, 0x24));
  prefix.set_parent(parent);
  for (int i = 0; i < PspView::kHandleSlots; ++i) prefix.set_handle(i, parentPrefix.handle(i));
  const u8 sinkIndex = out ? OpenSink(out) : 0;
  if (sinkIndex) {
    prefix.set_handle(1, sinkIndex);
    prefix.set_handle(2, sinkIndex);
  }
  prefix.set_environment(env);
  prefix.set_handleTable(PspView::kHandleSlots, FarPtr{psp, PspView::kHandles});
  prefix.set_tail(std::string(commandTail.substr(0, PspView::kTailMax)));

  LoadInfo info;
  info.psp = psp;
  info.codeSegment = u16(psp + 0x10);
  info.blockParagraphs = blockParagraphs;
  // 125 paragraphs are 2000 bytes, so SS:SP starts exactly at the end of the block and the first
  // push fills its last word.
  info.stackSegment = u16(psp + blockParagraphs - 125);
  info.stackPointer = 2000;

  const CpuRegisters parentRegs = m_.regs;
  const FarPtr parentDta = dta_;
  SetCurrentPsp(psp);
  dta_ = FarPtr{psp, 0x80};
  m_.regs.ds = m_.regs.es = psp;
  m_.regs.cs = info.codeSegment;
  m_.regs.ip = 0;
  m_.regs.ss = info.stackSegment;
  m_.regs.sp = info.stackPointer;

  loaded_.push_back({psp, found->second.second(m_, info), true});
  // A nested Exec may add to loaded_, so the program is held by its own pointer and its entry is
  // searched for again below.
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

  // Undoes what the program did to these three vectors, even when it stays resident.
  WriteVector(mem, 0x22, prefix.savedVector(PspView::kTerminateVector));
  WriteVector(mem, 0x23, prefix.savedVector(PspView::kBreakVector));
  WriteVector(mem, 0x24, prefix.savedVector(PspView::kCriticalVector));
  if (exit.resident) {
    // Resizes only the program's own block, to 6 paragraphs at the least; the environment stays
    // allocated.
    Resize(psp, std::max<u16>(exit.keepParagraphs, 6));
  } else {
    FreeBlocksOf(psp);
  }
  if (sinkIndex) CloseSink(sinkIndex);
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

// Drops a copy once its Main has ended, none of its callbacks runs and its memory block no longer
// names it as owner.
void Dos::ReapFreedPrograms() {
  std::erase_if(loaded_, [this](Loaded& entry) {
    if (entry.running || entry.program->activeFrames > 0) return false;
    if (McbView(m_.memory, u16(entry.psp - 1)).owner() == entry.psp) return false;
    // The callbacks go first, since they may point into the object about to be destroyed.
    m_.UnbindOwner(entry.program.get());
    return true;
  });
}

}  // namespace pc
