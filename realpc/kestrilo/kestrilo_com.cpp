// KESTRILO.COM: the resident core, the shell and the games on the real bus. This file is the
// loader's part that the model does in C++: the copy's static storage, where its entry points and
// its data are, the signature in its data, and the frame the handlers share (entries.S).
#include <array>
#include <new>

#include "bus/psp.h"
#include "realpc/handler_frame.h"
#include "realpc/image.h"
#include "realpc/real_bus.h"
#include "resident/core.h"

using kestrilo::CopyPlace;
using kestrilo::CopyState;
using kestrilo::ResidentCore;
using pc::FarPtr;

extern "C" {
void KestriloRequestHandler();
void KestriloKeyboardHandler();
void KestriloTimerHandler();
void KestriloIdleHandler();
void KestriloConsoleBreakHandler();
void KestriloCriticalErrorHandler();
void KestriloPopupEntry();
}

namespace {

// The copy's data segment starts at a paragraph inside the image, so that the core's fixed
// offsets in it (the signature at 10h, the line buffer after it) are storage of this image and
// not the program segment prefix. Another copy finds the signature at the same distance from its
// handlers' segment. The signature is initialised data, there from the moment DOS loads the file.
constexpr size_t kDataSize = kestrilo::image::kDataSize;
constexpr std::array<pc::u8, kDataSize> DataImage() {
  std::array<pc::u8, kDataSize> data{};
  data[kestrilo::image::kSignatureOffset] = pc::u8(kestrilo::kSignatureText.size());
  for (size_t i = 0; i < kestrilo::kSignatureText.size(); ++i)
    data[kestrilo::image::kSignatureOffset + 1 + i] = pc::u8(kestrilo::kSignatureText[i]);
  return data;
}
alignas(16) constinit std::array<pc::u8, kDataSize> copyData = DataImage();

constinit realpc::RealBus bus;
// Constructed in ProgramMain: static objects have no constructors that run before it.
alignas(CopyState) constinit pc::u8 copyStorage[sizeof(CopyState)] = {};
alignas(ResidentCore) constinit pc::u8 coreStorage[sizeof(ResidentCore)] = {};
constinit ResidentCore* core = nullptr;

pc::u16 Near(void (*code)()) {
  return pc::u16(reinterpret_cast<uintptr_t>(code));
}

pc::u16 StackSegment() {
  pc::u16 ss;
  asm volatile("movw %%ss, %w0" : "=r"(ss));
  return ss;
}

// DOS gives a .COM all free memory. The copy keeps only what its image, data and stack need:
// the block shrinks to that and the start-up's code above the stack, and the prefix's
// memory-top word gives the end of the stack, which is what the core keeps when it goes
// resident. DOS cuts the block there only inside the stay-resident call, which does not return
// to the start-up's code.
REALPC_TRANSIENT void KeepOnlyTheImage(pc::u16 psp) {
  pc::Registers r;
  r.ax = 0x4A00;
  r.es = psp;
  r.bx = realpc::ProgramParagraphs();
  bus.Int(0x21, r);
  if (!r.Flag(pc::kCarry))
    pc::PspView(bus, psp).set_memoryTop(pc::u16(psp + realpc::ImageParagraphs()));
}

}  // namespace

extern "C" {

// Each body gets the registers its entry saved in the frame at SS:BP, in a block of its own, as
// in the model.
void KestriloRequestBody(pc::u16 s, pc::u16 o) {
  pc::Registers r = core->Interrupted(FarPtr{s, o});
  core->RequestHandler(r);
}
void KestriloKeyboardBody(pc::u16 s, pc::u16 o) {
  pc::Registers r = core->Interrupted(FarPtr{s, o});
  core->KeyboardHandler(r);
}
void KestriloTimerBody(pc::u16 s, pc::u16 o) {
  pc::Registers r = core->Interrupted(FarPtr{s, o});
  core->TimerHandler(r);
}
void KestriloIdleBody(pc::u16 s, pc::u16 o) {
  pc::Registers r = core->Interrupted(FarPtr{s, o});
  core->IdleHandler(r);
}
void KestriloConsoleBreakBody(pc::u16, pc::u16) {
  core->ConsoleBreakHandler();
}
void KestriloPopupBody() {
  core->PopupEntry();
}

// Start-up only: once the copy stays resident, the memory of this code is DOS's again.
REALPC_TRANSIENT int ProgramMain() {
  const pc::u16 cs = realpc::OwnSegment();
  KeepOnlyTheImage(cs);
  auto at = [cs](void (*code)()) { return FarPtr{cs, Near(code)}; };
  CopyPlace place;
  place.psp = cs;
  place.dataSegment = pc::u16(cs + reinterpret_cast<uintptr_t>(copyData.data()) / 16);
  // Start-up runs on a stack of its own above the resident part (start.S), so the handlers
  // have the whole of theirs.
  place.handlerStack = FarPtr{StackSegment(), realpc::StackTop()};
  place.entries = kestrilo::EntryPoints{
      .request = at(KestriloRequestHandler),
      .keyboard = at(KestriloKeyboardHandler),
      .timer = at(KestriloTimerHandler),
      .idle = at(KestriloIdleHandler),
      .criticalError = at(KestriloCriticalErrorHandler),
      .popup = at(KestriloPopupEntry),
      .consoleBreak = at(KestriloConsoleBreakHandler),
  };
  CopyState* copy = new (copyStorage) CopyState(bus);
  core = new (coreStorage) ResidentCore(bus, *copy, place);
  // The handler entries count and switch stacks with the core's own state.
  handlerNestingCountAt = &core->resident().NestingCount;
  handlerOwnStackAt = reinterpret_cast<pc::u16*>(&core->resident().OwnStack);
  core->Main();  // ends through DOS: terminate or stay resident
  return 1;
}

}  // extern "C"
