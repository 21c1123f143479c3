// libFuzzer target: key streams through the popup and its four games on the modelled PC. The
// checks are in game_keys_check.h, which the regression test shares to replay the inputs kept in
// regressions/game_keys/.
#include <cstddef>
#include <cstdint>

#include "fuzz/game_keys_check.h"
#include "fuzz/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrilo::fuzzing::AbortIfBroken(kestrilo::fuzzing::CheckGameKeys(data, size));
  return 0;
}
