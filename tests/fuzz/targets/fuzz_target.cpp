// One libFuzzer program per target; PW_FUZZ_TARGET names which (see harness.h).

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pw::fuzz::RunInput(pw::fuzz::Target::PW_FUZZ_TARGET, data, size);
    return 0;
}
