// Memory for the large buffers of a scan (a table's pages, a data set's texts, sort keys, row caches).
// A block of LargeThreshold bytes or more comes straight from the kernel, aligned to 2 MiB and backed
// by huge pages where the system allows it: a freshly started process touches every page of such a
// buffer for the first time, and with 4 KiB pages those first touches cost as much as the work itself.
// Smaller blocks come from the usual heap. Large blocks given back are kept (budget::KeptLargeBytes at most) for the
// next ones of about the same size, until releaseKeptLarge().
//
//   jet::LargeVector<std::uint32_t> order;      // a std::vector with this allocator
//   order.reserve(rows);
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varzelun::jet {

inline constexpr std::size_t LargeThreshold = std::size_t{1} << 20;

// Whole 2 MiB pages for `bytes` (>= LargeThreshold); throws std::bad_alloc when the kernel refuses.
void* allocateLarge(std::size_t bytes);
// Gives back what allocateLarge(bytes) returned.
void releaseLarge(void* data, std::size_t bytes) noexcept;
// Returns every kept block to the kernel: for a program that waits long between pieces of work, once
// a piece is done, so that memory kept for a next reading does not stay with it while it waits.
void releaseKeptLarge() noexcept;

template <typename T> struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LargeThreshold) {
            return std::allocator<T>().allocate(count);
        }
        return static_cast<T*>(allocateLarge(bytes));
    }
    void deallocate(T* data, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LargeThreshold) {
            std::allocator<T>().deallocate(data, count);
        } else {
            releaseLarge(data, bytes);
        }
    }
    template <typename U> bool operator==(const LargeAllocator<U>& /*other*/) const noexcept { return true; }
};

template <typename T> using LargeVector = std::vector<T, LargeAllocator<T>>;
using LargeString = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

} // namespace varzelun::jet
