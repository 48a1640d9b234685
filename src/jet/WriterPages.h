// Page-level building blocks of the Jet 4 writer: a growing in-memory file image, rows placed on data
// and long-value pages, usage maps, index B-trees and the header page. Internal to the writer.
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

// Row pointer as stored in the file: row number in the low byte, page number above it.
inline std::uint32_t rowPointer(std::uint32_t page, std::uint32_t row) {
    return (page << 8) | row;
}

void put8(std::uint8_t* at, unsigned value);
using format::put16;
using format::put32;
void put32BigEndian(std::uint8_t* at, std::uint32_t value);
void putDouble(std::uint8_t* at, double value);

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

// Type-0x01 pages (data, long-value and usage-map pages; see format::page) are written with rows
// packed from the end of the page downward; page 1 has owner 1. An empty page has this free space:
constexpr std::size_t EmptyPageFreeSpace = PageSize - format::page::RowOffsets;

void initDataPage(std::uint8_t* page, std::uint32_t owner);
// Free space of a type-0x01 page as its header states it.
std::size_t freeSpace(const std::uint8_t* page);
// Appends a row to a page that has room (checked by the caller with fits()); returns its row number.
std::uint32_t appendRow(std::uint8_t* page, std::span<const std::uint8_t> row);
bool fits(const std::uint8_t* page, std::size_t rowLength);

// Places rows on pages of one owner, opening a new page when the current one is full.
class RowPlacer {
public:
    RowPlacer(PageImage& image, std::uint32_t owner) : m_image(image), m_owner(owner) {}
    // Returns the row pointer of the placed row.
    std::uint32_t place(std::span<const std::uint8_t> row);
    const std::vector<std::uint32_t>& pages() const { return m_pages; }
    // The page still being filled, if any: the only one listed as having free space.
    std::vector<std::uint32_t> pagesWithFreeSpace() const;
    // Continues filling `page`, an allocated zero page, which becomes a page of this owner.
    void adopt(std::uint32_t page);

private:
    PageImage& m_image;
    std::uint32_t m_owner;
    std::vector<std::uint32_t> m_pages;
};

// Usage-map rows. A set that fits 512 pages from a multiple of 8 becomes a 69-byte inline map
// (kind 0x00); a larger one becomes a reference map (kind 0x01) whose bitmap pages (type 0x05) are
// allocated here.
std::vector<std::uint8_t> usageMapRow(PageImage& image, std::vector<std::uint32_t> pages);
// The global map of page 1: an inline map from page 0 whose set bits are the free pages, i.e. every
// page from `pageCount` to the end of the map; at least 512 pages long.
std::vector<std::uint8_t> globalMapRow(std::uint32_t pageCount);

// Places usage-map rows on usage-map pages (owner 0), opening pages as needed.
class UsageMapPlacer {
public:
    UsageMapPlacer(PageImage& image, std::uint32_t firstPage) : m_image(image), m_placer(image, 0) {
        m_placer.adopt(firstPage);
    }
    // Writes the map of `pages` and returns the row pointer of the map row.
    std::uint32_t place(std::vector<std::uint32_t> pages);

private:
    PageImage& m_image;
    RowPlacer m_placer;
};

// One index entry: the key bytes and the row it points at.
struct IndexEntry {
    std::string key;
    std::uint32_t page = 0;
    std::uint8_t row = 0;
};

// Writes an index B-tree for entries sorted by key and row reference: leaf pages (type 0x04, with a
// shared-prefix compression) linked by previous/next, and intermediate pages (type 0x03) above them
// until one root remains. An empty index is one empty leaf. Returns the root page; `pages` receives
// every page written.
std::uint32_t writeIndex(PageImage& image, std::uint32_t owner, const std::vector<IndexEntry>& entries,
                         std::vector<std::uint32_t>& pages);

// Fills page 0: the masked header of a Jet 4 file without password or encryption.
void writeHeaderPage(std::uint8_t* page, double creationDate);

} // namespace varzelun::jet::writer
