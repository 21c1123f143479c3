// A program that the modelled DOS can load: its size as its executable header gives it, and a
// factory that makes one copy's static storage when the loader has placed it in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace pc {

struct LoadInfo {
  u16 psp = 0;              // the copy's program segment prefix
  u16 codeSegment = 0;      // where its image starts: psp + 10h
  u16 blockParagraphs = 0;  // the whole load block, PSP included
  u16 stackSegment = 0;     // the start-up stack: SS:SP as the loader set them
  u16 stackPointer = 0;
};

// One loaded copy. Its handlers are callbacks bound inside its code segment, owned by it.
class Program : public CallbackOwner {
 public:
  virtual ~Program() = default;
  // The entry point. It ends with INT 21h function 4Ch or 31h (or by returning, which ends it
  // with exit code 0).
  virtual void Main() = 0;
};

struct ProgramImage {
  u16 imageParagraphs = 0;  // the load image
  u16 extraParagraphs = 0;  // what the header asks for beyond it (minimum and maximum alike)
};

using ProgramFactory = std::function<std::unique_ptr<Program>(Machine&, const LoadInfo&)>;

}  // namespace pc
