/*
 * Checks the code page 437 tables in both directions: every byte must turn into one printable
 * UTF-8 character, and code points must turn back into bytes. DecodeOne is a small strict decoder,
 * so a malformed table entry shows up as nullopt instead of a wrong code point. The forward
 * mapping is compared with literal glyph strings, then its results are fed to the reverse mapping,
 * which is also tried with look-alikes and with characters that have no code.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace host {
namespace {

// The code point of `s` if it is exactly one well-formed UTF-8 sequence.
std::optional<char32_t> DecodeOne(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // Where char is signed, a byte such as 0xC3 would be negative and pass for ASCII in the
  // comparisons below.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // A stray continuation byte or a lead of 0xF8 and up also gets a length here, so the next line
  // has to reject both by their bits.
  size_t len = b(0) < 0x80 ? 1 : (b(0) & 0xE0) == 0xC0 ? 2 : (b(0) & 0xF0) == 0xE0 ? 3 : 4;
  if ((b(0) & 0xF8) == 0xF8 || (b(0) & 0xC0) == 0x80 || s.size() != len) return std::nullopt;
  // The mask keeps the lead byte's payload: for C3 A9 it is 0x7F >> 2 = 0x1F, giving 3, and the
  // loop makes (3 << 6) | 0x29 = 0xE9. One byte is taken whole, since 0x7F >> 1 would cut 'A'
  // (0x41) down to 1.
  char32_t cp = len == 1 ? b(0) : b(0) & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Smallest code point that needs each length, indexed by len. It refuses overlong forms: C0 AF
  // decodes to 0x2F, below 0x80.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

TEST(Cp437Test, EveryCodeIsOneDistinctPrintableGlyph) {
  std::set<char32_t> seen;
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const std::optional<char32_t> cp = DecodeOne(Cp437ToUtf8(static_cast<uint8_t>(c)));
    ASSERT_TRUE(cp.has_value());
    EXPECT_FALSE(*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0)) << "control character";
    // Both of these show as a space, the glyph of 0x20, so they would count as duplicates.
    if (c != 0x00 && c != 0xFF) {
      EXPECT_TRUE(seen.insert(*cp).second) << "glyph used twice";
    }
  }
  EXPECT_EQ(Cp437ToUtf8(0x00), " ");
  EXPECT_EQ(Cp437ToUtf8(0xFF), " ");
}

TEST(Cp437Test, GlyphTable) {
  const std::string_view low = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  std::string joined;
  for (int c = 0x01; c <= 0x1F; ++c) joined += Cp437ToUtf8(static_cast<uint8_t>(c));
  EXPECT_EQ(joined, low);

  EXPECT_EQ(Cp437ToUtf8(0x7F), "⌂");

  for (int c = 0x20; c < 0x7F; ++c) {
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(c)), std::string(1, static_cast<char>(c)));
  }

  // 80h-FEh as decoded by an independent cp437 codec, one row of 16 per line.
  const std::string_view high =
      "ÇüéâäàåçêëèïîìÄÅ"
      "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
      "áíóúñÑªº¿⌐¬½¼¡«»"
      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
      "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
      "αßΓπΣσµτΦΘΩδ∞φε∩"
      "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■";
  // Still holds the low glyphs from above.
  joined.clear();
  for (int c = 0x80; c <= 0xFE; ++c) joined += Cp437ToUtf8(static_cast<uint8_t>(c));
  EXPECT_EQ(joined, high);
}

TEST(Cp437Test, ReverseOfEveryGlyphIsItsCode) {
  // 0x00 and 0xFF stay out: their glyph is the space, which can lead back to one code only, 0x20.
  for (int c = 0x01; c <= 0xFE; ++c) {
    const std::optional<char32_t> cp = DecodeOne(Cp437ToUtf8(static_cast<uint8_t>(c)));
    ASSERT_TRUE(cp.has_value()) << c;
    EXPECT_EQ(Utf8ToCp437(*cp), std::optional<uint8_t>(c)) << c;
  }
}

// These foldings go one way: several code points share a byte, and that byte's own glyph may be
// another character. U+00A0 gives 0xFF, yet 0xFF is written as a plain space.
TEST(Cp437Test, FoldsLookAlikes) {
  const struct {
    char32_t cp;
    uint8_t code;
  } cases[] = {
      {U'β', 0xE1},
      {U'μ', 0xE6},
      {U'∅', 0xED},
      {U'ϕ', 0xED},
      {U'∈', 0xEE},
      {0x00A0, 0xFF},
      {U'Ω', 0xEA},  // the ohm sign, not the Greek capital
      // Heavy, dashed and rounded lines, checked at both ends of each run of variants.
      {U'━', 0xC4},
      {U'┃', 0xB3},
      {U'┄', 0xC4},
      {U'┋', 0xB3},
      {U'┍', 0xDA},
      {U'┏', 0xDA},
      {U'┑', 0xBF},
      {U'┓', 0xBF},
      {U'┕', 0xC0},
      {U'┗', 0xC0},
      {U'┙', 0xD9},
      {U'┛', 0xD9},
      {U'┝', 0xC3},
      {U'┣', 0xC3},
      {U'┥', 0xB4},
      {U'┫', 0xB4},
      {U'┭', 0xC2},
      {U'┳', 0xC2},
      {U'┵', 0xC1},
      {U'┻', 0xC1},
      {U'┽', 0xC5},
      {U'╋', 0xC5},
      {U'╌', 0xC4},
      {U'╏', 0xB3},
      {U'╭', 0xDA},
      {U'╮', 0xBF},
      {U'╯', 0xD9},
      {U'╰', 0xC0},
      {U'╴', 0xC4},
      {U'╵', 0xB3},
      {U'╶', 0xC4},
      {U'╷', 0xB3},
      {U'╼', 0xC4},
      {U'╿', 0xB3},
      // Controls pass through as the codes of the same value.
      {0x00, 0x00},
      {U'\r', 0x0D},
      {0x1B, 0x1B},
      {0x7F, 0x7F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp437(c.cp), std::optional<uint8_t>(c.code)) << std::hex << uint32_t{c.cp};
  }
}

TEST(Cp437Test, WholeBoxDrawingBlockMapsAndForeignGlyphsDoNot) {
  for (char32_t cp = 0x2500; cp < 0x2580; ++cp) {
    EXPECT_TRUE(Utf8ToCp437(cp).has_value()) << std::hex << uint32_t{cp};
  }
  // Includes the near misses: 0x24FF lies just before the box drawing block, and 0x2581 just after
  // the half block 0x2580, which has a code of its own (0xDF). 0x110000 is past the end of
  // Unicode.
  for (char32_t cp : {char32_t{0x80}, char32_t{0xA4}, U'€', U'ą', U'一', U'\uFFFD', U'😀',
                      char32_t{0x110000}, char32_t{0x2580 + 1}, char32_t{0x24FF}}) {
    EXPECT_FALSE(Utf8ToCp437(cp).has_value()) << std::hex << uint32_t{cp};
  }
}

}  // namespace
}  // namespace host
