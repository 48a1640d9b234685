#include "jet/LargeAllocator.h"

#include "jet/Budgets.h"
#include "jet/Platform.h"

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

// Blocks given back, kept for the next buffers: a data set reopened, a second sorted scan. Their
// pages are already there, so using them again costs no first touches. A block serves a buffer of
// up to its size and at least half of it. At most budget::KeptLargeBytes are kept; the rest goes back
// to the kernel.
class SpareBlocks {
public:
    // A kept block for `size` bytes, or nullptr.
    void* take(std::size_t size) {
        const std::lock_guard lock(m_mutex);
        std::size_t best = m_blocks.size();
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            const std::size_t have = m_blocks[i].size;
            if (have >= size && have / 2 <= size && (best == m_blocks.size() || have < m_blocks[best].size)) {
                best = i;
            }
        }
        if (best == m_blocks.size()) {
            return nullptr;
        }
        const Block block = m_blocks[best];
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(best));
        m_bytes -= block.size;
        if (block.size != size) {
            m_lent.push_back(block); // its real size, for when it comes back
        }
        return block.data;
    }
    // Takes back a block of `size` bytes (as asked for), keeping it or giving it back to the system.
    void give(void* data, std::size_t size) noexcept {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_lent.size(); ++i) {
            if (m_lent[i].data == data) {
                size = m_lent[i].size;
                m_lent.erase(m_lent.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (m_bytes + size > KeptBytes || m_blocks.size() == m_blocks.capacity()) {
            platform::releasePages(data, size);
            return;
        }
        m_blocks.push_back({data, size});
        m_bytes += size;
    }

    // Gives every kept block back to the system; blocks in use stay as they are.
    void releaseKept() noexcept {
        const std::lock_guard lock(m_mutex);
        for (const Block& block : m_blocks) {
            platform::releasePages(block.data, block.size);
        }
        m_blocks.clear();
        m_bytes = 0;
    }

private:
    static constexpr std::size_t KeptBytes = budget::KeptLargeBytes;
    struct Block {
        void* data = nullptr;
        std::size_t size = 0;
    };
    std::mutex m_mutex;
    std::vector<Block> m_blocks = [] {
        std::vector<Block> blocks;
        blocks.reserve(KeptBytes / HugePage); // give() never allocates
        return blocks;
    }();
    std::vector<Block> m_lent; // blocks handed out for less than their size
    std::size_t m_bytes = 0;
};

SpareBlocks& spareBlocks() {
    static SpareBlocks blocks;
    return blocks;
}

} // namespace

void releaseKeptLarge() noexcept {
    spareBlocks().releaseKept();
}

void* allocateLarge(std::size_t bytes) {
    const std::uintptr_t size = roundUp(bytes);
    if (size < bytes) {
        throw std::bad_alloc();
    }
    if (void* spare = spareBlocks().take(size)) {
        return spare;
    }
    void* block = platform::reservePages(size, HugePage);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void releaseLarge(void* data, std::size_t bytes) noexcept {
    spareBlocks().give(data, roundUp(bytes));
}

} // namespace varzelun::jet
