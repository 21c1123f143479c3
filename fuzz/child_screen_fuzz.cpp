// libFuzzer target: a child's output through the emulated screen. The checks are in
// child_screen_check.h, which the regression test shares to replay the inputs kept in
// regressions/child_screen/.
#include <cstddef>
#include <cstdint>

#include "fuzz/child_screen_check.h"
#include "fuzz/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrilo::fuzzing::AbortIfBroken(kestrilo::fuzzing::CheckChildScreen(data, size));
  return 0;
}
