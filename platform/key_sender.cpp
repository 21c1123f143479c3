#include "platform/key_sender.h"

#include <cctype>

#include "platform/keyboard_table.h"

namespace pc {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string TableName(const std::string& name) {
  static const std::pair<const char*, const char*> kFriendly[] = {
      {"up", "greyup"},         {"down", "greydown"},  {"left", "greyleft"},
      {"right", "greyright"},   {"home", "greyhome"},  {"end", "greyend"},
      {"pgup", "greypgup"},     {"pgdn", "greypgdn"},  {"ins", "greyinsert"},
      {"insert", "greyinsert"}, {"del", "greydelete"}, {"delete", "greydelete"},
      {"shift", "lshift"},      {"ctrl", "lctrl"},     {"alt", "lalt"},
      {"return", "enter"},
  };
  for (const auto& [friendly, table] : kFriendly) {
    if (name == friendly) return table;
  }
  return name;
}

}  // namespace

std::optional<Chord> ParseChord(std::string_view text) {
  Chord chord;
  std::string rest = Lower(text);
  for (;;) {
    const size_t plus = rest.find('+', 1);
    std::string part = rest.substr(0, plus);
    const std::string name = TableName(part);
    if (!FindKeyRow(name)) return std::nullopt;
    if (plus == std::string::npos) {
      chord.key = name;
      return chord;
    }
    chord.modifiers.push_back(name);
    rest = rest.substr(plus + 1);
    if (rest.empty()) return std::nullopt;
  }
}

std::vector<u8> MakeBytes(std::string_view keyName) {
  const KeyRow* row = FindKeyRow(keyName);
  if (!row) return {};
  if (row->extended) return {0xE0, row->make};
  return {row->make};
}

std::vector<u8> BreakBytes(std::string_view keyName) {
  const KeyRow* row = FindKeyRow(keyName);
  if (!row) return {};
  if (row->extended) return {0xE0, u8(row->make | 0x80)};
  return {u8(row->make | 0x80)};
}

std::vector<u8> PressBytes(const Chord& chord) {
  std::vector<u8> out;
  for (const auto& m : chord.modifiers) {
    const auto b = MakeBytes(m);
    out.insert(out.end(), b.begin(), b.end());
  }
  const auto b = MakeBytes(chord.key);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::vector<u8> ReleaseBytes(const Chord& chord) {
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
