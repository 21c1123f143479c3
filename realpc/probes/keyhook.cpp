// KEYHOOK.COM [STOP]: a second resident program that hooks the keyboard interrupt and passes
// every key on. While it holds the vector, a resident program installed before it cannot take its
// own handler out. KEYHOOK STOP removes it again if its handler is still the one in the vector.
#include "realpc/dos.h"
#include "realpc/image.h"

using namespace realpc;

extern "C" {
// The handler (keyhook_entry.S) chains to this vector with the flags pushed.
constinit FarAddress keyHookOldVector{};
constinit unsigned short keyHookMagic = 0x4B48;
void KeyHookHandler();
}

namespace {
// The letter in either case.
bool SameLetter(char c, char upper) {
  return c == upper || c == char(upper + 'a' - 'A');
}

bool TailSaysStop() {
  const CommandTail tail = ReadCommandTail();
  for (int i = 0; i + 4 <= tail.length; ++i) {
    if (SameLetter(tail.text[i], 'S') && SameLetter(tail.text[i + 1], 'T') &&
        SameLetter(tail.text[i + 2], 'O') && SameLetter(tail.text[i + 3], 'P')) {
      return true;
    }
  }
  return false;
}
}  // namespace

extern "C" int ProgramMain() {
  const FarAddress current = GetVector(0x09);
  const FarAddress ours = Here(KeyHookHandler);
  const u16 magicOffset = u16(reinterpret_cast<uintptr_t>(&keyHookMagic));
  const bool installed =
      current.offset == ours.offset && Peek16(current.segment, magicOffset) == keyHookMagic;
  if (TailSaysStop()) {
    if (!installed) {
      Print("KEYHOOK is not the last keyboard hook.\r\n");
      return 1;
    }
    const u16 oldOffset = u16(reinterpret_cast<uintptr_t>(&keyHookOldVector));
    SetVector(0x09, FarAddress{Peek16(current.segment, oldOffset),
                               Peek16(current.segment, u16(oldOffset + 2))});
    const u16 environment = Peek16(current.segment, 0x2C);
    if (environment != 0) FreeBlock(environment);
    FreeBlock(current.segment);  // and the block it stays in
    Print("KEYHOOK removed.\r\n");
    return 0;
  }
  keyHookOldVector = current;
  SetVector(0x09, ours);
  Print("KEYHOOK installed.\r\n");
  // A resident program keeps its handles open (DOS closes them only when a program ends for
  // good), so a file that the prompt redirected its output to would never be closed and stay
  // empty. The standard handles are closed before going resident.
  for (u16 handle = 0; handle < 5; ++handle) CloseHandle(handle);
  // The environment is not needed while resident; a zero in the prefix says it is gone.
  FreeBlock(Peek16(OwnSegment(), 0x2C));
  Poke16(OwnSegment(), 0x2C, 0);
  KeepResident(ImageParagraphs(), 0);
}
