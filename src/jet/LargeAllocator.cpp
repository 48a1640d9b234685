#include "jet/LargeAllocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace varzelun::jet {

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;

std::uintptr_t roundUp(std::uintptr_t value) {
    return (value + HugePage - 1) & ~(HugePage - 1);
}

// Blocks given back, kept for the next buffers of the same size: a data set reopened, a second
// sorted scan. Their pages are already there, so using them again costs no first touches. At most
// KeptBytes in all; the rest goes back to the kernel.
class SpareBlocks {
public:
    void* take(std::size_t size) {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            if (m_blocks[i].size == size) {
                void* data = m_blocks[i].data;
                m_bytes -= size;
                m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(i));
                return data;
            }
        }
        return nullptr;
    }
    bool keep(void* data, std::size_t size) noexcept {
        const std::lock_guard lock(m_mutex);
        if (m_bytes + size > KeptBytes || m_blocks.size() == m_blocks.capacity()) {
            return false;
        }
        m_blocks.push_back({data, size});
        m_bytes += size;
        return true;
    }

private:
    static constexpr std::size_t KeptBytes = std::size_t{64} << 20;
    struct Block {
        void* data = nullptr;
        std::size_t size = 0;
    };
    std::mutex m_mutex;
    std::vector<Block> m_blocks = [] {
        std::vector<Block> blocks;
        blocks.reserve(KeptBytes / HugePage); // keep() never allocates
        return blocks;
    }();
    std::size_t m_bytes = 0;
};

SpareBlocks& spareBlocks() {
    static SpareBlocks blocks;
    return blocks;
}

} // namespace

void* allocateLarge(std::size_t bytes) {
    const std::uintptr_t size = roundUp(bytes);
    if (size < bytes) {
        throw std::bad_alloc();
    }
    if (void* spare = spareBlocks().take(size)) {
        return spare;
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
    if (!spareBlocks().keep(data, roundUp(bytes))) {
        ::munmap(data, roundUp(bytes));
    }
}

} // namespace varzelun::jet
