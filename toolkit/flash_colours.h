// The seven colours that the games flash through, in order: light red, brown, yellow, light
// green, light cyan, light blue, light magenta. Number Tiles' win stripes and Wall Breaker's
// broken bricks both use them.
#pragma once

#include <array>
#include <cstdint>

namespace kestrilo {

inline constexpr std::array<uint8_t, 7> FlashColours = {0x0C, 0x06, 0x0E, 0x0A, 0x0B, 0x09, 0x0D};

}  // namespace kestrilo
