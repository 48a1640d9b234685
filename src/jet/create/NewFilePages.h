// Page-level building blocks of the empty database (NewDatabase.cpp): a growing in-memory file image,
// the layout of usage-map rows and the header page. Rows go onto data pages through PageRows.
#pragma once

#include "Format.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varzelun::jet::writer {

using format::PageSize;

using format::put16;
using format::put32;
using format::putDouble;
using format::rowPointer;

// Appends little-endian values to a byte vector.
class ByteWriter {
public:
    std::vector<std::uint8_t> bytes;
    void u8(unsigned value) { bytes.push_back(static_cast<std::uint8_t>(value)); }
    void u16(unsigned value);
    void u32(std::uint32_t value);
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    void set16(std::size_t offset, unsigned value) { put16(bytes.data() + offset, value); }
    void set32(std::size_t offset, std::uint32_t value) { put32(bytes.data() + offset, value); }
};

// The file being built: pages are appended zero-filled and never removed. Pages live in chunks
// that never move, so a page's address stays valid while more pages are allocated.
class PageImage {
public:
    PageImage() = default;
    PageImage(const PageImage&) = delete;
    PageImage& operator=(const PageImage&) = delete;
    PageImage(PageImage&&) = default;
    PageImage& operator=(PageImage&&) = default;

    // A copy that shares the pages of `other` and owns copies of those it will change: the pages
    // listed and the last, partly used chunk, into which new pages go. Only those may be written.
    static PageImage copyForWriting(const PageImage& other, const std::vector<std::uint32_t>& changed);

    std::uint32_t allocate();
    std::uint8_t* page(std::uint32_t number) {
        auto& chunk = m_chunks[number / ChunkPages];
        assert(chunk.use_count() == 1 && "page shared with another image");
        return chunk->data() + offset(number);
    }
    const std::uint8_t* page(std::uint32_t number) const {
        return m_chunks[number / ChunkPages]->data() + offset(number);
    }
    std::uint32_t pageCount() const { return m_count; }
    // The whole file, pages in order, as one buffer or as the pieces it is kept in.
    std::vector<std::uint8_t> bytes() const;
    std::vector<std::span<const std::uint8_t>> pieces() const;

private:
    static constexpr std::size_t ChunkPages = 256;
    using Chunk = std::array<std::uint8_t, ChunkPages * PageSize>;
    static std::size_t offset(std::uint32_t number) { return (number % ChunkPages) * PageSize; }

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    std::uint32_t m_count = 0;
};

// Usage-map rows as the writer lays them out: 69 bytes, an inline map of 512 pages.
namespace usagemap {
constexpr std::size_t RowLength = 69;
constexpr std::uint32_t InlinePages = (RowLength - format::usageMap::InlineBitmap) * 8;
} // namespace usagemap

// Fills page 0: the masked header of a Jet 4 file without password or encryption.
void writeHeaderPage(std::uint8_t* page, double creationDate);

} // namespace varzelun::jet::writer
