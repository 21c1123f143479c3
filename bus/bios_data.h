// Where the BIOS and the video hardware keep their state in memory: facts of the PC that the
// program reads through the bus and the model's BIOS keeps.
#pragma once

#include "bus/types.h"

namespace pc::bda {

inline constexpr u16 kSegment = 0x0040;
inline constexpr u16 kEquipment = 0x0010;   // word; bits 4-5 initial video mode
inline constexpr u16 kShiftFlags = 0x0017;  // Ins Caps Num Scroll Alt Ctrl LShift RShift
inline constexpr u16 kShiftFlags2 =
    0x0018;  // keys held: Ins Caps Num Scroll Pause SysRq LAlt LCtrl
inline constexpr u16 kAltKeypad = 0x0019;
inline constexpr u16 kBufferHead = 0x001A;
inline constexpr u16 kBufferTail = 0x001C;
inline constexpr u16 kBufferStart = 0x001E;
inline constexpr u16 kBufferEnd = 0x003E;  // one past the last word
// The keyboard buffer is a ring: the offset of the word after the one at `at`.
constexpr u16 NextInKeyBuffer(u16 at) {
  return at + 2 >= kBufferEnd ? kBufferStart : u16(at + 2);
}
// The slot before `at`: where the word stored last lies when the tail is at `at`.
constexpr u16 PreviousInKeyBuffer(u16 at) {
  return at <= kBufferStart ? u16(kBufferEnd - 2) : u16(at - 2);
}
inline constexpr u16 kVideoMode = 0x0049;
inline constexpr u16 kColumns = 0x004A;
inline constexpr u16 kCursorPage0 = 0x0050;  // word: column low, row high, 0-based
inline constexpr u16 kCursorShape = 0x0060;
inline constexpr u16 kCrtModeRegister = 0x0065;
inline constexpr u16 kTickCount = 0x006C;  // dword
inline constexpr u16 kMidnight = 0x0070;
inline constexpr u16 kBreakFlag = 0x0071;
inline constexpr u16 kKeyboardFlags3 = 0x0096;  // enhanced keyboard, RAlt, RCtrl, last E0, last E1

inline constexpr u8 kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
inline constexpr u8 kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;

inline constexpr u16 kColourVideo = 0xB800;
inline constexpr u16 kMonoVideo = 0xB000;

inline constexpr u32 kTicksPerDay = 0x1800B0;

}  // namespace pc::bda
