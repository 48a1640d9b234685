#include "LargeBuffers.h"

#include <sys/mman.h>

#include <cstdint>

namespace varzelun::database {

void adviseHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(HugePage - 1);
    if (first < end) {
        // Advice only: a kernel without huge pages refuses it, and nothing changes.
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

} // namespace varzelun::database
