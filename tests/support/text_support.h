// The program's texts as std::string, for comparing and printing in tests.
#pragma once

#include <string>

#include "toolkit/text.h"

namespace kestrilo {

inline std::string Str(Text text) {
  return std::string(text.data(), text.size());
}

}  // namespace kestrilo
