#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace host {
namespace {

// clang-format off
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00h
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10h
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20h
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30h
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40h
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50h
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60h
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70h
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80h
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90h
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0h
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0h
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0h
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0h
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0h
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  // F0h
};
// clang-format on

struct Mapping {
  char32_t cp;
  uint8_t code;
};

// Look-alikes outside the table that still have a fitting glyph.
constexpr Mapping kFolds[] = {
    {0x00A0, 0xFF},  // no-break space: the blank at FFh
    {0x03B2, 0xE1},  // β: the sharp s doubles as beta
    {0x03BC, 0xE6},  // μ: micro sign
    {0x2205, 0xED},  // ∅
    {0x03D5, 0xED},  // ϕ
    {0x00F8, 0xED},  // ø
    {0x2208, 0xEE},  // ∈
    {0x03F5, 0xEE},  // ϵ
    {0x2126, 0xEA},  // Ω ohm sign
    {0x2211, 0xE4},  // ∑
    {0x25B6, 0x10},  // ▶
    {0x25C0, 0x11},  // ◀
    {0x25AA, 0xFE},  // ▪
    {0x25FC, 0xFE},  // ◼
};

// Box drawing U+2500-U+257F that code page 437 lacks, folded onto the light lines with the same
// arms. Each entry covers the code points from `first` up to the next entry's `first`.
struct BoxRange {
  char32_t first;
  uint8_t code;
};
constexpr BoxRange kBoxFolds[] = {
    {0x2500, 0xC4},  // ─ ━
    {0x2502, 0xB3},  // │ ┃
    {0x2504, 0xC4},  // ┄ ┅
    {0x2506, 0xB3},  // ┆ ┇
    {0x2508, 0xC4},  // ┈ ┉
    {0x250A, 0xB3},  // ┊ ┋
    {0x250C, 0xDA},  // ┌ ... ┏
    {0x2510, 0xBF},  // ┐ ... ┓
    {0x2514, 0xC0},  // └ ... ┗
    {0x2518, 0xD9},  // ┘ ... ┛
    {0x251C, 0xC3},  // ├ ... ┣
    {0x2524, 0xB4},  // ┤ ... ┫
    {0x252C, 0xC2},  // ┬ ... ┳
    {0x2534, 0xC1},  // ┴ ... ┻
    {0x253C, 0xC5},  // ┼ ... ╋
    {0x254C, 0xC4},  // ╌ ╍
    {0x254E, 0xB3},  // ╎ ╏
    {0x2550, 0x00},  // ═ ... ╬ are all in the table
    {0x256D, 0xDA},  // ╭
    {0x256E, 0xBF},  // ╮
    {0x256F, 0xD9},  // ╯
    {0x2570, 0xC0},  // ╰
    {0x2571, '/'},   // ╱
    {0x2572, '\\'},  // ╲
    {0x2573, 'X'},   // ╳
    {0x2574, 0xC4},  // ╴ left
    {0x2575, 0xB3},  // ╵ up
    {0x2576, 0xC4},  // ╶ right
    {0x2577, 0xB3},  // ╷ down
    {0x2578, 0xC4},  // ╸
    {0x2579, 0xB3},  // ╹
    {0x257A, 0xC4},  // ╺
    {0x257B, 0xB3},  // ╻
    {0x257C, 0xC4},  // ╼
    {0x257D, 0xB3},  // ╽
    {0x257E, 0xC4},  // ╾
    {0x257F, 0xB3},  // ╿
    {0x2580, 0x00},  // end of the block
};

constexpr char32_t DecodeSingle(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Every glyph of the table (01h-FEh; the blanks at 00h and FFh are spaces) plus the folds, sorted
// by code point for a binary search.
constexpr auto kReverse = [] {
  std::array<Mapping, 254 + std::size(kFolds)> all{};
  size_t n = 0;
  for (int c = 1; c <= 0xFE; ++c) {
    all[n++] = {DecodeSingle(kGlyphs[c]), static_cast<uint8_t>(c)};
  }
  for (const Mapping& m : kFolds) all[n++] = m;
  std::sort(all.begin(), all.end(), [](const Mapping& a, const Mapping& b) { return a.cp < b.cp; });
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i - 1].cp == all[i].cp) throw "a code point is listed twice";
  }
  return all;
}();

}  // namespace

std::string_view Cp437ToUtf8(uint8_t c) {
  return kGlyphs[c];
}

std::optional<uint8_t> Utf8ToCp437(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return static_cast<uint8_t>(cp);
  if (cp < 0x7F) return static_cast<uint8_t>(cp);

  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                   [](const Mapping& m, char32_t v) { return m.cp < v; });
  if (it != kReverse.end() && it->cp == cp) return it->code;

  if (cp >= 0x2500 && cp < 0x2580) {
    const auto range = std::upper_bound(std::begin(kBoxFolds), std::end(kBoxFolds), cp,
                                        [](char32_t v, const BoxRange& r) { return v < r.first; });
    const uint8_t code = std::prev(range)->code;
    if (code != 0) return code;
  }
  return std::nullopt;
}

}  // namespace host
