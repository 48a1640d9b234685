#include "jet/LargeAllocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace varzelun::jet {

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;

std::uintptr_t roundUp(std::uintptr_t value) {
    return (value + HugePage - 1) & ~(HugePage - 1);
}

} // namespace

void* allocateLarge(std::size_t bytes) {
    const std::uintptr_t size = roundUp(bytes);
    if (size < bytes) {
        throw std::bad_alloc();
    }
    // One huge page more than needed, so that an aligned run of them lies inside; the rest goes back.
    void* raw = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    const std::uintptr_t end = aligned + size;
    const std::uintptr_t rawEnd = start + size + HugePage;
    if (rawEnd > end) {
        ::munmap(reinterpret_cast<void*>(end), rawEnd - end);
    }
    // Advice only: a kernel without huge pages refuses it, and the memory works all the same.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void releaseLarge(void* data, std::size_t bytes) noexcept {
    ::munmap(data, roundUp(bytes));
}

} // namespace varzelun::jet
