/*
 * Finds a key's row by scan code and a key by name, through index tables.
 */
#include <algorithm>

#include "platform/keyboard_table.h"

namespace pc {

const KeyRow* FindKeyRow(bool extended, uint8_t make) {
  // Extended keys use the upper half: extended make 48h reads entry 128 + 72 = 200.
  const uint8_t index = kKeyByCode[(extended ? 128u : 0u) + (make & 0x7Fu)];
  return index == kNoKey || (make & 0x80) ? nullptr : &kKeyRows[index];
}

std::optional<Key> KeyByName(std::string_view name) {
  // The binary search needs kKeysByName sorted by name.
  const auto found =
      std::lower_bound(kKeysByName.begin(), kKeysByName.end(), name,
                       [](Key key, std::string_view n) { return RowOf(key).name < n; });
  if (found == kKeysByName.end() || RowOf(*found).name != name) return std::nullopt;
  return *found;
}

}  // namespace pc
