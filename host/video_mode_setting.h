// The video mode setting as users write it: decimal (a leading 0 is still decimal), or hex with
// an h suffix or a 0x prefix, the way DOS books and the BIOS's own tables name the modes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The accepted forms, for messages and the usage text.
inline constexpr const char* kVideoModeForms =
    "a number from 0 to 255, decimal or hex with an h suffix or 0x (3, 7, 13h, 0x13)";

// The mode that text names, or nothing when it is not one of the accepted forms or above 255.
std::optional<int> ParseVideoMode(std::string_view text);

}  // namespace host
