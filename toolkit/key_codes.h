// The words through which the screens talk about keys: a code as the keyboard delivers it, a key
// as the screens test it, and what a key or an activity asks the shell to do. Each is a type of
// its own, so that a code read from the keyboard is never taken for a key, nor a byte for an
// action: mixing them does not compile.
#pragma once

#include "bus/types.h"

namespace kestrilo {

using pc::u8;

// One code as the console library delivers it from the BIOS keyboard service: a character, or 0
// and then, at the next read, the scan code of an extended key. Only GetKey turns codes into keys.
enum class KeyboardCode : u8 {
  kExtendedFollows = 0x00,
  kEsc = 0x1B,
};

// A key as one byte: its character, or its scan code + 128 (modulo 256) for an extended key.
enum class KeyCode : u8 {};

// The key of a character code.
constexpr KeyCode CharacterKey(char character) {
  return KeyCode(u8(character));
}
// The key of an extended key's scan code: the one place where the + 128 is made.
constexpr KeyCode ExtendedKey(u8 scan) {
  return KeyCode(u8(scan + 128));
}
// The key's byte, for what compares keys by their character code.
constexpr u8 ByteOf(KeyCode key) {
  return u8(key);
}

inline constexpr KeyCode kKeyEsc = CharacterKey('\x1B');
inline constexpr KeyCode kKeyEnter = CharacterKey('\r');
inline constexpr KeyCode kKeySpace = CharacterKey(' ');
inline constexpr KeyCode kKeyF1 = ExtendedKey(0x3B);
inline constexpr KeyCode kKeyUp = ExtendedKey(0x48);
inline constexpr KeyCode kKeyLeft = ExtendedKey(0x4B);
inline constexpr KeyCode kKeyCentre = ExtendedKey(0x4C);
inline constexpr KeyCode kKeyRight = ExtendedKey(0x4D);
inline constexpr KeyCode kKeyDown = ExtendedKey(0x50);
// The words the resident keyboard handler adds during a popup for letting go of Left and Right.
inline constexpr KeyCode kKeyLeftReleased = ExtendedKey(0x64);
inline constexpr KeyCode kKeyRightReleased = ExtendedKey(0x66);

// What an activity returns to the shell, and what a key means to it.
enum class ActionCode : u8 {
  kKeepGoing = 0,
  kBackToMenu = 1,  // the current game is abandoned
  kHidePopup = 2,   // the current game is held for the next visit
};
using enum ActionCode;

}  // namespace kestrilo
