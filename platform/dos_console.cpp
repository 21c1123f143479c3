// The console and the other standard files: output through a program's handle table to the
// file it names (the console's sink, a program's own sink, the printer), and the foreground's
// own uses of DOS: waiting at the prompt and printing.
#include <algorithm>

#include "bus/psp.h"
#include "platform/dos.h"

namespace pc {

void Dos::WriteHandle(u16 handle, std::string_view text) {
  const u16 psp = CurrentPsp();
  if (handle >= 20) return;
  const u8 sft = PspView(m_, psp).handle(handle);
  if (sft == kPrinterHandle) {
    for (char c : text) PrintByte(u8(c));
    return;
  }
  if (sft < sfts_.size() && sfts_[sft]) sfts_[sft](text);
}

u8 Dos::OpenSink(OutputSink out) {
  const auto freeSlot = std::find(sfts_.begin() + 5, sfts_.end(), nullptr);
  const size_t index = size_t(freeSlot - sfts_.begin());
  if (freeSlot == sfts_.end())
    sfts_.push_back(std::move(out));
  else
    *freeSlot = std::move(out);
  return u8(index);
}

void Dos::CloseSink(u8 index) {
  sfts_[index] = nullptr;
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

}  // namespace pc
