// The allocator of large buffers: vectors across its threshold keep their values, and buffers made
// from blocks given back start as any vector does.
#include "jet/LargeAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>

namespace varzelun::jet {
namespace {

TEST(LargeAllocator, GrowingAcrossTheThresholdKeepsTheValues) {
    LargeVector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 3'000'000; ++i) { // 12 MB at the end, 1 KiB at the start
        values.push_back(i * 7);
    }
    for (std::uint32_t i = 0; i < values.size(); i += 997) {
        ASSERT_EQ(values[i], i * 7);
    }
    LargeString text(5 << 20, 'x');
    text += "end";
    EXPECT_EQ(text.substr(text.size() - 4), "xend");
}

// Blocks given back serve later buffers of other sizes; what those hold is theirs alone.
TEST(LargeAllocator, BuffersMadeFromBlocksGivenBackHoldTheirOwnValues) {
    for (const std::size_t size : {7u << 20, 5u << 20, 3u << 20, 9u << 20, 2u << 20}) {
        LargeVector<std::uint16_t> buffer(size / 2);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint16_t v) { return v == 0; })) << size;
        std::iota(buffer.begin(), buffer.end(), std::uint16_t{1});
        EXPECT_EQ(buffer.back(), static_cast<std::uint16_t>(buffer.size()));
    }
}

// Resident memory of this process in bytes, from the VmRSS line of /proc/self/status, or nothing
// where the system has no such file.
std::optional<std::size_t> residentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stoull(line.substr(6)) * 1024; // in kB
        }
    }
    return std::nullopt;
}

// A program that waits between pieces of work hands the blocks kept for a next reading back.
TEST(LargeAllocator, KeptBlocksGoBackToTheKernelWhenReleased) {
    constexpr std::size_t Size = 64u << 20;
    jet::releaseKeptLarge();
    {
        LargeVector<std::uint8_t> buffer(Size, 1); // every page touched
    }
    const std::optional<std::size_t> kept = residentBytes();
    if (!kept) {
        GTEST_SKIP() << "no /proc/self/status to read this process's resident memory from";
    }
    jet::releaseKeptLarge();
    EXPECT_GE(*kept - std::min(*kept, residentBytes().value_or(*kept)), Size / 2) << "resident before " << *kept;
    LargeVector<std::uint8_t> again(Size, 2); // a new block serves as well
    EXPECT_EQ(again[Size - 1], 2);
}

} // namespace
} // namespace varzelun::jet
