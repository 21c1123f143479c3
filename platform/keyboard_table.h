// The PC keyboard as facts: for every key its set-1 make code and the BIOS key words that the
// extended keyboard functions return for it alone, with Shift, Ctrl, Alt, and with NumLock on.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pc {

inline constexpr uint16_t kNoWord = 0xFFFF;

enum KeyState { kStateNormal, kStateShift, kStateCtrl, kStateAlt, kStateNumLock };

struct KeyRow {
  const char* name;
  bool extended;                  // sent with an E0 prefix
  uint8_t make;                   // set-1 make code; the break code is make | 80h
  std::array<uint16_t, 5> words;  // by KeyState; kNoWord when the BIOS stores nothing
  uint8_t extendedOnly;           // bit per KeyState: a word that function 00h throws away
};

inline constexpr size_t kKeyRowCount = 100;
extern const std::array<KeyRow, kKeyRowCount> kKeyRows;

// The row of a key by its make code, or nullptr.
const KeyRow* FindKeyRow(bool extended, uint8_t make);
// The row of a key by its short name ("a", "f1", "greyleft", "kp5"), or nullptr.
const KeyRow* FindKeyRow(std::string_view name);

}  // namespace pc
