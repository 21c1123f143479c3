// Symbols the linker script defines for every image.
#pragma once

extern "C" {
// Its address is the number of paragraphs from the program segment prefix to the end of the
// image's stack: what a resident program keeps.
extern char __image_paragraphs[];
// The same up to the end of the code that only the start-up runs (section .transient), which
// lies above the stack: what a program needs until it stays resident.
extern char __program_paragraphs[];
// The top of the stack that stays resident, where the handlers' own stack begins.
extern char __stack_top[];
}

namespace realpc {
inline unsigned short ImageParagraphs() {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(__image_paragraphs));
}
inline unsigned short ProgramParagraphs() {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(__program_paragraphs));
}
inline unsigned short StackTop() {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(__stack_top));
}
// Code in this section runs only before the program stays resident, which does not keep it.
#define REALPC_TRANSIENT __attribute__((section(".transient")))
}  // namespace realpc
