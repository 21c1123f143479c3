// libFuzzer target: a shell's output through the emulated screen. The checks are in
// shell_screen_check.h, which the regression test shares to replay the inputs kept in
// regressions/shell_screen/.
#include <cstddef>
#include <cstdint>

#include "fuzz/report.h"
#include "fuzz/shell_screen_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrilo::fuzzing::AbortIfBroken(kestrilo::fuzzing::CheckShellScreen(data, size));
  return 0;
}
