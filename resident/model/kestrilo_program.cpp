// The model's side of a loaded copy: its entry points bound as callbacks, the handlers' frame
// done on the modelled registers and stack, and the copy's registration with the modelled DOS.
#include "resident/model/kestrilo_program.h"

namespace kestrilo {

namespace {

CopyPlace PlaceOf(const pc::LoadInfo& load) {
  const u16 code = load.codeSegment;
  auto at = [code](u16 offset) { return FarPtr{code, offset}; };
  CopyPlace place;
  place.psp = load.psp;
  place.dataSegment = u16(code + image::kDataDistance);
  place.entries = EntryPoints{
      .request = at(image::kRequestHandler),
      .keyboard = at(image::kKeyboardHandler),
      .timer = at(image::kTimerHandler),
      .idle = at(image::kIdleHandler),
      .criticalError = at(image::kCriticalErrorHandler),
      .popup = at(image::kPopupEntry),
      .consoleBreak = at(image::kConsoleBreakHandler),
  };
  return place;
}

}  // namespace

KestriloProgram::KestriloProgram(pc::Machine& machine, const pc::LoadInfo& load)
    : pc_(machine),
      load_(load),
      copy_(std::make_unique<CopyState>(machine)),
      core_(machine, *copy_, PlaceOf(load)) {
  // The signature is part of the copy's initialised data, so other copies can read it here.
  pc::Memory& mem = pc_.memory;
  mem.Write8(dataSegment(), image::kSignatureOffset, u8(kSignatureText.size()));
  for (size_t i = 0; i < kSignatureText.size(); ++i) {
    mem.Write8(dataSegment(), u16(image::kSignatureOffset + 1 + i), u8(kSignatureText[i]));
  }
  auto framed = [&](u16 offset, void (ResidentCore::*body)(pc::Registers&)) {
    pc_.Bind(Entry(offset), this, [this, body] { HandlerFrame(body); });
  };
  framed(image::kKeyboardHandler, &ResidentCore::KeyboardHandler);
  framed(image::kTimerHandler, &ResidentCore::TimerHandler);
  framed(image::kIdleHandler, &ResidentCore::IdleHandler);
  framed(image::kRequestHandler, &ResidentCore::RequestHandler);
  // AL = 0 tells DOS to ignore the error. The other registers are untouched: the handler uses
  // none of them, so it needs no frame and no stack of its own.
  pc_.Bind(Entry(image::kCriticalErrorHandler), this, [this] { pc_.regs.ax = 0; });
  pc_.Bind(Entry(image::kPopupEntry), this, [this] { core_.PopupEntry(); });
  pc_.Bind(Entry(image::kConsoleBreakHandler), this, [this] { core_.ConsoleBreakHandler(); });
  // While no popup is asked for or shown, a tick or an idle call through the handlers only
  // passes on to the old vector, so the machine may count such ticks in a batch.
  const auto quiet = [](void* self) {
    const ResidentState& r = static_cast<KestriloProgram*>(self)->core_.resident();
    return !r.PopupRequested && !r.PopupActive;
  };
  pc_.SetQuietTick(
      Entry(image::kTimerHandler),
      pc::QuietTick{this, quiet,
                    [](void* self) {
                      return static_cast<KestriloProgram*>(self)->core_.resident().OldTimerVector;
                    },
                    nullptr});
  pc_.SetQuietTick(
      Entry(image::kIdleHandler),
      pc::QuietTick{this, quiet,
                    [](void* self) {
                      return static_cast<KestriloProgram*>(self)->core_.resident().OldIdleVector;
                    },
                    nullptr});
}

KestriloProgram::~KestriloProgram() = default;

void KestriloProgram::Main() {
  // The core's handler stack lies below where start-up begins. The modelled DOS ends the program
  // (terminate or stay resident) by throwing its exit through the core's frames up to the loader.
  core_.place().handlerStack = FarPtr{pc_.regs.ss, u16(pc_.regs.sp - image::kStartupStackReserve)};
  core_.Main();
}

void KestriloProgram::HandlerFrame(void (ResidentCore::*body)(pc::Registers&)) {
  ResidentState& res = core_.resident();
  pc::CpuRegisters& r = pc_.regs;
  for (u16 value : {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.bp}) pc_.Push(value);
  const FarPtr frame{r.ss, r.sp};
  r.ds = dataSegment();
  pc_.Cli();
  if (++res.NestingCount == 0) {
    res.InterruptedStack = FarPtr{r.ss, r.sp};
    r.ss = res.OwnStack.segment;
    r.sp = res.OwnStack.offset;
  }
  pc_.Sti();
  pc::Registers block = core_.Interrupted(frame);
  (core_.*body)(block);
  pc_.Cli();
  if (--res.NestingCount == -1) {
    r.ss = res.InterruptedStack.segment;
    r.sp = res.InterruptedStack.offset;
  }
  pc_.Sti();
  r.bp = pc_.Pop();
  r.es = pc_.Pop();
  r.ds = pc_.Pop();
  r.di = pc_.Pop();
  r.si = pc_.Pop();
  r.dx = pc_.Pop();
  r.cx = pc_.Pop();
  r.bx = pc_.Pop();
  r.ax = pc_.Pop();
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

bool PopupShown(pc::Machine& machine) {
  for (KestriloProgram* copy : ResidentCopies(machine)) {
    if (copy->resident().PopupActive) return true;
  }
  return false;
}

}  // namespace kestrilo
