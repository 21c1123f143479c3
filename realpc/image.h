// Symbols the linker script defines for every image.
#pragma once

extern "C" {
// Its address is the number of paragraphs from the program segment prefix to the end of the
// image's stack: what a resident program keeps.
extern char __image_paragraphs[];
}

namespace realpc {
inline unsigned short ImageParagraphs() {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(__image_paragraphs));
}
}  // namespace realpc
