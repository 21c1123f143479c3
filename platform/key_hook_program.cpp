/*
 * Hooks the keyboard interrupt and keeps what a later start needs, the old vector and a magic
 * word, in the modelled memory of its code segment, where that start finds them through vector
 * 09h. The constructor binds the handler; Main then either installs it or, with STOP, takes out
 * the earlier copy. Both ways end in a DOS call that terminates the program.
 */
#include "platform/key_hook_program.h"

#include <cctype>
#include <string>

#include "bus/mcb.h"
#include "bus/psp.h"

namespace pc {

namespace {

constexpr u16 kHandlerOffset = 0x0100;
constexpr u16 kOldVectorOffset = 0x0000;  // in the copy's code segment, read by the next start
constexpr u16 kMagicOffset = 0x0004;
constexpr u16 kMagic = 0x4B48;       // "HK"
// The 32 image paragraphs end at 0x200, so text goes into the 32 extra ones, into which the stack
// grows from the top.
constexpr u16 kTextOffset = 0x0200;  // where messages are put together

class KeyHookProgram : public Program {
 public:
  KeyHookProgram(Machine& machine, const LoadInfo& load) : m_(machine), load_(load) {
    m_.Bind(FarPtr{load_.codeSegment, kHandlerOffset}, this, [this] {
      ++keys;
      // This handler neither reads port 60h nor ends the interrupt, so without this call no
      // further key would arrive.
      m_.CallAsInterrupt(m_.memory.ReadFar(load_.codeSegment, kOldVectorOffset));
    });
  }

  void Main() override {
    Memory& mem = m_.memory;
    std::string tail;
    const PspView prefix(m_, load_.psp);
    for (int i = 0; i < prefix.tailLength(); ++i) {
      tail += char(std::toupper(static_cast<unsigned char>(prefix.tailChar(i))));
    }
    const bool stop = tail.find("STOP") != std::string::npos;
    const FarPtr current = ReadVector(mem, 0x09);
    const bool installed =
        mem.Read16(current.segment, kMagicOffset) == kMagic && current.offset == kHandlerOffset;
    if (stop) {
      if (installed) {
        // The vector goes back before the memory is freed, so no key can enter a freed copy.
        WriteVector(mem, 0x09, mem.ReadFar(current.segment, kOldVectorOffset));
        // Exec puts the code 0x10 paragraphs above the PSP, and the PSP segment is what owns the
        // blocks.
        const u16 psp = u16(current.segment - 0x10);
        for (u16 seg = Dos::kFirstMcb;;) {
          McbView block(mem, seg);
          if (!block.valid()) break;
          if (block.owner() == psp) m_.dos().Free(u16(seg + 1));
          if (block.type() == kMcbLast) break;
          seg = block.next();
        }
        Say("KEYHOOK removed.\r\n");
      } else {
        Say("KEYHOOK is not the last keyboard hook.\r\n");
      }
      // Must not return, or Main would go on to install this copy.
      Exit(false);
    }
    mem.WriteFar(load_.codeSegment, kOldVectorOffset, current);
    mem.Write16(load_.codeSegment, kMagicOffset, kMagic);
    WriteVector(mem, 0x09, FarPtr{load_.codeSegment, kHandlerOffset});
    Say("KEYHOOK installed.\r\n");
    Exit(true);
  }

  int keys = 0;

 private:
  void Say(const std::string& text) {
    Memory& mem = m_.memory;
    for (size_t i = 0; i < text.size(); ++i) {
      mem.Write8(load_.codeSegment, u16(kTextOffset + i), u8(text[i]));
    }
    m_.regs.set_ah(0x40);
    m_.regs.bx = 1;
    m_.regs.cx = u16(text.size());
    m_.regs.ds = load_.codeSegment;
    m_.regs.dx = kTextOffset;
    m_.Int(0x21);
  }
  void Exit(bool resident) {
    // Function 31h stays resident with DX paragraphs, here the whole block; 4Ch ends the program.
    m_.regs.ax = resident ? 0x3100 : 0x4C00;
    m_.regs.dx = load_.blockParagraphs;
    m_.Int(0x21);
  }

  Machine& m_;
  LoadInfo load_;
};

}  // namespace

void RegisterKeyHook(Dos& dos) {
  dos.RegisterProgram("KEYHOOK", {32, 32}, [](Machine& machine, const LoadInfo& load) {
    return std::make_unique<KeyHookProgram>(machine, load);
  });
}

}  // namespace pc
