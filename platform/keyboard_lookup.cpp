#include "platform/keyboard_table.h"

namespace pc {

const KeyRow* FindKeyRow(bool extended, uint8_t make) {
  for (const KeyRow& row : kKeyRows) {
    if (row.extended == extended && row.make == make) return &row;
  }
  return nullptr;
}

const KeyRow* FindKeyRow(std::string_view name) {
  for (const KeyRow& row : kKeyRows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace pc
