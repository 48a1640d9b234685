// libFuzzer target: a database image and a short sequence of writes to it (FuzzHarness.h). A commit
// that leaves a file unreadable which read cleanly before aborts, as does any crash.
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        varzelun::fuzz::applyWriteSequence(data, size);
    } catch (const varzelun::fuzz::BrokenByWrites& broken) {
        std::fprintf(stderr, "%s\n", broken.what());
        std::abort();
    }
    return 0;
}
