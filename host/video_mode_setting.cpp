/*
 * Chooses the base from the prefix or suffix, strips that mark and passes the rest to one digit
 * loop, whose empty result is also the parser's.
 */
#include "host/video_mode_setting.h"

#include <cctype>

namespace host {

namespace {

std::optional<int> Digits(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
    if (d < 0) return std::nullopt;
    value = value * base + d;
    // Checked after each digit, so value never exceeds 255 * 16 + 15 = 4095 and long input cannot
    // overflow.
    if (value > 255) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<int> ParseVideoMode(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return Digits(text.substr(2), 16);
  // A lone "h" leaves no digits and is refused, as is "0x13h", already taken as prefixed.
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
    return Digits(text.substr(0, text.size() - 1), 16);
  return Digits(text, 10);
}

}  // namespace host
