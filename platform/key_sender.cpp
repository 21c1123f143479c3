/*
 * Reads a chord's text into keys and builds scan byte sequences from them. ParseChord resolves
 * each part through KeyNamed and gives nothing at all if one part is unknown. The byte functions
 * build on each other, from the bytes of one key up to a full tap. They keep no record of what is
 * held, so whoever sends PressBytes must later send ReleaseBytes of the same chord.
 */
#include "platform/key_sender.h"

#include <cctype>
#include <string>

#include "platform/keyboard_table.h"

namespace pc {

namespace {

// The key a script's name stands for: a friendly name, or a name of the keyboard table.
std::optional<Key> KeyNamed(const std::string& name) {
  static constexpr std::pair<std::string_view, Key> kFriendly[] = {
      {"up", Key::kGreyUp},         {"down", Key::kGreyDown},  {"left", Key::kGreyLeft},
      {"right", Key::kGreyRight},   {"home", Key::kGreyHome},  {"end", Key::kGreyEnd},
      {"pgup", Key::kGreyPgUp},     {"pgdn", Key::kGreyPgDn},  {"ins", Key::kGreyInsert},
      {"insert", Key::kGreyInsert}, {"del", Key::kGreyDelete}, {"delete", Key::kGreyDelete},
      {"shift", Key::kLShift},      {"ctrl", Key::kLCtrl},     {"alt", Key::kLAlt},
      {"return", Key::kEnter},
  };
  // Friendly names are tried first and so win over equal names in the table.
  for (const auto& [friendly, key] : kFriendly) {
    if (name == friendly) return key;
  }
  return KeyByName(name);
}

}  // namespace

std::optional<Chord> ParseChord(std::string_view text) {
  std::string rest(text);
  for (char& c : rest) c = char(std::tolower(static_cast<unsigned char>(c)));
  Chord chord{};
  for (;;) {
    // Searching from 1 lets a plus sign be the key itself: "ctrl++" splits into "ctrl" and "+".
    const size_t plus = rest.find('+', 1);
    const auto key = KeyNamed(rest.substr(0, plus));
    if (!key) return std::nullopt;
    if (plus == std::string::npos) {
      chord.key = *key;
      return chord;
    }
    chord.modifiers.push_back(*key);
    rest = rest.substr(plus + 1);
    // A trailing plus, as in "ctrl+", names no key and fails the whole chord.
    if (rest.empty()) return std::nullopt;
  }
}

std::vector<u8> MakeBytes(Key key) {
  const KeyCode code = CodeOf(key);
  if (code.extended) return {0xE0, code.make};
  return {code.make};
}

std::vector<u8> BreakBytes(Key key) {
  const KeyCode code = CodeOf(key);
  // Bit 7 marks the release: make 1Eh becomes break 9Eh, while the E0h prefix stays as it is.
  if (code.extended) return {0xE0, u8(code.make | 0x80)};
  return {u8(code.make | 0x80)};
}

std::vector<u8> PressBytes(const Chord& chord) {
  std::vector<u8> out;
  for (const Key m : chord.modifiers) {
    const auto b = MakeBytes(m);
    out.insert(out.end(), b.begin(), b.end());
  }
  const auto b = MakeBytes(chord.key);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::vector<u8> ReleaseBytes(const Chord& chord) {
  // The key goes up while its modifiers are still held; a tap of shift+a is 2A 1E 9E AA.
  std::vector<u8> out = BreakBytes(chord.key);
  for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it) {
    const auto b = BreakBytes(*it);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::vector<u8> TapBytes(const Chord& chord) {
  std::vector<u8> out = PressBytes(chord);
  const auto r = ReleaseBytes(chord);
  out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace pc
