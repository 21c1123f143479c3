// libFuzzer target: the input as a pcscript script. The checks are in pcscript_check.h, which
// the regression test shares to replay the inputs kept in regressions/pcscript/.
#include <cstddef>
#include <cstdint>

#include "fuzz/pcscript_check.h"
#include "fuzz/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrilo::fuzzing::AbortIfBroken(kestrilo::fuzzing::CheckPcscript(data, size));
  return 0;
}
