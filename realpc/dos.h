// DOS and BIOS services as the small real-mode programs call them.
#pragma once

#include "realpc/cpu.h"

namespace realpc {

// Bytes through a DOS handle (1 is standard output, which the prompt may redirect to a file).
inline void WriteHandle(u16 handle, const char* text, u16 length) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = length;
  r.ds = OwnSegment();
  r.dx = u16(reinterpret_cast<uintptr_t>(text));
  Int(0x21, r);
}

inline void Print(const char* text) {
  u16 n = 0;
  while (text[n]) ++n;
  WriteHandle(1, text, n);
}

// Four hexadecimal digits.
inline void PrintHex16(u16 value) {
  char digits[4];
  for (int i = 0; i < 4; ++i) digits[i] = "0123456789ABCDEF"[(value >> (12 - 4 * i)) & 0xF];
  WriteHandle(1, digits, 4);
}

// One result line of a probe: its name and one or two words in hexadecimal.
inline void PrintLine(const char* name, u16 a) {
  Print(name);
  Print(" ");
  PrintHex16(a);
  Print("\r\n");
}

inline void PrintLine(const char* name, u16 a, u16 b) {
  Print(name);
  Print(" ");
  PrintHex16(a);
  Print(" ");
  PrintHex16(b);
  Print("\r\n");
}

inline FarAddress GetVector(u8 n) {
  Registers r;
  r.ax = u16(0x3500 | n);
  Int(0x21, r);
  return FarAddress{r.bx, r.es};
}

inline void SetVector(u8 n, FarAddress handler) {
  Registers r;
  r.ax = u16(0x2500 | n);
  r.ds = handler.segment;
  r.dx = handler.offset;
  Int(0x21, r);
}

inline FarAddress Here(void (*code)()) {
  return FarAddress{u16(reinterpret_cast<uintptr_t>(code)), OwnSegment()};
}

// Frees a memory block by its segment (the block's first paragraph after its header).
inline bool FreeBlock(u16 segment) {
  Registers r;
  r.ax = 0x4900;
  r.es = segment;
  Int(0x21, r);
  return !r.carry();
}

inline void CloseHandle(u16 handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  Int(0x21, r);
}

// Ends the program and keeps `paragraphs` from its program segment prefix on.
[[noreturn]] inline void KeepResident(u16 paragraphs, u8 code) {
  Registers r;
  r.ax = u16(0x3100 | code);
  r.dx = paragraphs;
  Int(0x21, r);
  __builtin_unreachable();
}

// The command line after the program's name, as DOS copied it into the prefix at 80h.
struct CommandTail {
  const char* text;
  u8 length;
};
inline CommandTail ReadCommandTail() {
  return CommandTail{reinterpret_cast<const char*>(0x81),
                     *reinterpret_cast<const volatile u8*>(0x80)};
}

// A key word through BIOS INT 16h function 00h, which waits for one.
inline u16 ReadKey() {
  Registers r;
  r.ax = 0x0000;
  Int(0x16, r);
  return r.ax;
}

}  // namespace realpc
