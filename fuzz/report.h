// What a fuzz target does with a broken invariant: prints it and aborts, so that libFuzzer keeps
// the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrilo::fuzzing {

inline void AbortIfBroken(const std::string& broken) {
  if (broken.empty()) return;
  std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
  std::abort();
}

}  // namespace kestrilo::fuzzing
