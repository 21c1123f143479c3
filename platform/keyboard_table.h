// The PC keyboard as facts: for every key its set-1 make code and the BIOS key words that the
// extended keyboard functions return for it alone, with Shift, Ctrl, Alt, and with NumLock on.
// Keys are named values (platform/keys.h); a key's name as text is looked up once, where a script
// or the terminal's parser reads it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keys.h"

namespace pc {

inline constexpr uint16_t kNoWord = 0xFFFF;

enum KeyState { kStateNormal, kStateShift, kStateCtrl, kStateAlt, kStateNumLock };

struct KeyRow {
  Key key;
  const char* name;               // the table's short name, for scripts and messages
  std::array<uint16_t, 5> words;  // by KeyState; kNoWord when the BIOS stores nothing
  uint8_t extendedOnly;           // bit per KeyState: a word that function 00h throws away
  bool letter;                    // CapsLock swaps its normal and shifted words
  bool keypad;                    // a keypad key whose words NumLock changes: kp0-kp9, kpdot
};

inline constexpr uint8_t kNoKey = 0xFF;
extern const std::array<KeyRow, kKeyCount> kKeyRows;
extern const std::array<Key, kKeyCount> kKeysByName;
extern const std::array<uint8_t, 256> kKeyByCode;

inline const KeyRow& RowOf(Key key) {
  return kKeyRows[size_t(key)];
}
// The row of a key by its make code, or nullptr.
const KeyRow* FindKeyRow(bool extended, uint8_t make);
// A key by its short name ("a", "f1", "greyleft", "kp5").
std::optional<Key> KeyByName(std::string_view name);

}  // namespace pc
