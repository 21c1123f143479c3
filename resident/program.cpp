// One loaded copy: its image in memory (the signature in its data segment, its handlers bound in
// its code segment) and the DOS services it calls.
#include "platform/bios_data.h"
#include "resident/resident.h"

namespace kestrilo {

KestriloProgram::KestriloProgram(pc::Machine& machine, const pc::LoadInfo& load)
    : pc_(machine), load_(load), copy_(std::make_unique<CopyState>(machine)) {
  // The signature is part of the copy's initialised data, so other copies can read it here.
  pc::Memory& mem = pc_.memory;
  mem.Write8(dataSegment(), image::kSignatureOffset, u8(kSignatureText.size()));
  for (size_t i = 0; i < kSignatureText.size(); ++i) {
    mem.Write8(dataSegment(), u16(image::kSignatureOffset + 1 + i), u8(kSignatureText[i]));
  }
  auto bind = [&](u16 offset, void (KestriloProgram::*fn)()) {
    pc_.Bind(Entry(offset), this, [this, fn] { (this->*fn)(); });
  };
  bind(image::kRequestHandler, &KestriloProgram::RequestHandler);
  bind(image::kKeyboardHandler, &KestriloProgram::KeyboardHandler);
  bind(image::kTimerHandler, &KestriloProgram::TimerHandler);
  bind(image::kIdleHandler, &KestriloProgram::IdleHandler);
  bind(image::kCriticalErrorHandler, &KestriloProgram::CriticalErrorHandler);
  bind(image::kPopupEntry, &KestriloProgram::PopupEntry);
  // The console library's own Ctrl-Break handler only notes the break for its key reads.
  pc_.Bind(Entry(image::kConsoleBreakHandler), this,
           [this] { pc_.memory.Write8(pc::bda::kSegment, pc::bda::kBreakFlag, 0x80); });
}

KestriloProgram::~KestriloProgram() = default;

FarPtr KestriloProgram::GetVector(u8 n) {
  pc_.regs.set_ah(0x35);
  pc_.regs.set_al(n);
  pc_.Int(0x21);
  return FarPtr{pc_.regs.es, pc_.regs.bx};
}

void KestriloProgram::SetVector(u8 n, FarPtr handler) {
  const u16 ds = pc_.regs.ds;
  pc_.regs.set_ah(0x25);
  pc_.regs.set_al(n);
  pc_.regs.ds = handler.segment;
  pc_.regs.dx = handler.offset;
  pc_.Int(0x21);
  pc_.regs.ds = ds;
}

void KestriloProgram::WriteLine(std::string_view text) {
  // Through DOS handle 1 from a buffer in the copy's data: redirection and the requesting
  // process's output both work as they would on DOS.
  const std::string line = std::string(text) + "\r\n";
  const u16 buffer = 0x0100;
  for (size_t i = 0; i < line.size(); ++i) {
    pc_.memory.Write8(dataSegment(), u16(buffer + i), u8(line[i]));
  }
  const u16 ds = pc_.regs.ds;
  pc_.regs.set_ah(0x40);
  pc_.regs.bx = 1;
  pc_.regs.cx = u16(line.size());
  pc_.regs.ds = dataSegment();
  pc_.regs.dx = buffer;
  pc_.Int(0x21);
  pc_.regs.ds = ds;
}

void KestriloProgram::Terminate() {
  // The run time's exit puts back the Ctrl-Break vector its console library took.
  SetVector(0x1B, res_.savedBreakVector);
  pc_.regs.ax = 0x4C00;
  pc_.Int(0x21);
  throw pc::MachineFault("terminate returned");
}

void RegisterKestrilo(pc::Dos& dos) {
  dos.RegisterProgram("KESTRILO", {image::kImageParagraphs, image::kExtraParagraphs},
                      [](pc::Machine& machine, const pc::LoadInfo& load) {
                        return std::make_unique<KestriloProgram>(machine, load);
                      });
}

std::vector<KestriloProgram*> ResidentCopies(pc::Machine& machine) {
  std::vector<KestriloProgram*> out;
  for (pc::Program* p : machine.dos().LoadedPrograms()) {
    if (auto* k = dynamic_cast<KestriloProgram*>(p)) out.push_back(k);
  }
  return out;
}

bool AnyPopupActive(pc::Machine& machine) {
  for (KestriloProgram* copy : ResidentCopies(machine)) {
    if (copy->resident().popupActive) return true;
  }
  return false;
}

}  // namespace kestrilo
