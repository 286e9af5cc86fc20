// One libFuzzer program per target: KERBSIDE_FUZZ_TARGET names the entry point it feeds.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kerb::fuzz::KERBSIDE_FUZZ_TARGET(data, size);
  return 0;
}
