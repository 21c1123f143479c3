// libFuzzer target: terminal bytes through the key decoder. The checks are in
// key_decoder_check.h, which the regression test shares to replay the inputs kept in
// regressions/key_decoder/.
#include <cstddef>
#include <cstdint>

#include "fuzz/key_decoder_check.h"
#include "fuzz/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrilo::fuzzing::AbortIfBroken(kestrilo::fuzzing::CheckKeyDecoder(data, size));
  return 0;
}
