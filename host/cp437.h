// Conversion between the PC's 8-bit character set (code page 437) and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// The UTF-8 text of the glyph the PC shows for `c`. Every code is one printable glyph: the
// control range 01h-1Fh and 7Fh give their graphic shapes (☺ ... ▼, ⌂); 00h and FFh are blank
// and come back as a space.
std::string_view Cp437ToUtf8(uint8_t c);

// The code that shows `cp`, or nothing when the PC has no matching glyph. Besides the exact
// inverse of Cp437ToUtf8 this folds look-alikes (β→E1h, μ→E6h, ∅ and ϕ→EDh, ∈→EEh, NBSP→FFh,
// heavy, dashed and rounded box lines to the light ones, ...). C0 controls and U+007F map to the
// code with the same value, so control keys and line breaks pass through unchanged.
std::optional<uint8_t> Utf8ToCp437(char32_t cp);

}  // namespace host
