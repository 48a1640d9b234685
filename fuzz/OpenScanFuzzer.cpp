// libFuzzer target: any bytes, opened as a database and read completely (FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varzelun::fuzz::openAndScan(data, size);
    return 0;
}
