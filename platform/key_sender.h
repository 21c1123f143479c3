// Turns key names and chords ("a", "esc", "f1", "left", "kp5", "ctrl+alt+g", "shift+a") into
// the make and break scan bytes a PC keyboard sends, the modifiers pressed and released around
// the key. The names are read once, here, into keys; everything after works on the keys.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/machine.h"

namespace pc {

struct Chord {
  std::vector<Key> modifiers;  // Key::kLShift, kLCtrl, kLAlt in the order pressed
  Key key;
};

// Parses "ctrl+alt+g"; accepts the table's names and the friendly ones used by scripts (up,
// down, left, right, home, end, pgup, pgdn, ins, del, enter, esc, space, backspace, tab).
std::optional<Chord> ParseChord(std::string_view text);

std::vector<u8> MakeBytes(Key key);                // the key's own make code(s)
std::vector<u8> BreakBytes(Key key);               // its break code(s)
std::vector<u8> PressBytes(const Chord& chord);    // modifiers down, key down
std::vector<u8> ReleaseBytes(const Chord& chord);  // key up, modifiers up in reverse
std::vector<u8> TapBytes(const Chord& chord);      // press then release

inline void Send(Machine& m, const std::vector<u8>& bytes) {
  for (u8 b : bytes) m.keyboard.Send(b);
}

}  // namespace pc
