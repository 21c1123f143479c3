// Bytes as a test failure shows them: printable ASCII as it is, everything else as <XX>.
#pragma once

#include <cstdio>
#include <string>

namespace host::testing {

inline std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace host::testing
