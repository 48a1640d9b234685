// Page-level building blocks of the empty database (see NewFilePages.h).
#include "NewFilePages.h"

#include "jet/Error.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <map>

namespace varzelun::jet::writer {

// Stores the low byte first and drops bits above the sixteenth: 0x0102 is appended as 02 01.
void ByteWriter::u16(unsigned value) {
    u8(value & 0xFF);
    u8((value >> 8) & 0xFF);
}

void ByteWriter::u32(std::uint32_t value) {
    u16(value & 0xFFFF);
    u16(value >> 16);
}

// Sharing works by whole chunks of 256 pages, not by single pages: listing page 300 copies chunk
// 1, which is pages 256 to 511. The other chunks stay shared, and the non-const page() asserts on
// them.
PageImage PageImage::copyForWriting(const PageImage& other, const std::vector<std::uint32_t>& changed) {
    PageImage copy;
    copy.m_chunks = other.m_chunks;
    copy.m_count = other.m_count;
    const auto own = [&copy](std::size_t chunk) {
        // A chunk already copied has a use count of 1, so several listed pages in one chunk cost a
        // single copy. Page numbers past the last chunk are ignored.
        if (chunk < copy.m_chunks.size() && copy.m_chunks[chunk].use_count() > 1) {
            copy.m_chunks[chunk] = std::make_shared<Chunk>(*copy.m_chunks[chunk]);
        }
    };
    for (const auto page : changed) {
        own(page / ChunkPages);
    }
    // When the count is a multiple of 256 the last chunk is full and allocate() starts a new one,
    // so there is nothing to own.
    if (copy.m_count % ChunkPages != 0) {
        own(copy.m_count / ChunkPages);
    }
    return copy;
}

std::uint32_t PageImage::allocate() {
    if (m_count % ChunkPages == 0) {
        // Not cleared as a whole: an image of a few pages touches only those of its chunk.
        m_chunks.push_back(std::make_shared_for_overwrite<Chunk>());
    }
    // The chunk comes uninitialised, so each page is cleared here as it is handed out. The count
    // grows only afterwards, so page(m_count) is the new page.
    std::memset(page(m_count), 0, PageSize);
    return m_count++;
}

std::vector<std::span<const std::uint8_t>> PageImage::pieces() const {
    std::vector<std::span<const std::uint8_t>> all;
    // Cuts the last chunk to the pages in use, because the rest of it was never initialised. With
    // 14 pages the result is one piece of 14 * PageSize bytes. The pieces point into the chunks
    // and copy nothing.
    std::size_t left = std::size_t{m_count} * PageSize;
    for (const auto& chunk : m_chunks) {
        const auto size = std::min(chunk->size(), left);
        all.emplace_back(chunk->data(), size);
        left -= size;
    }
    return all;
}

std::vector<std::uint8_t> PageImage::bytes() const {
    std::vector<std::uint8_t> all;
    all.reserve(std::size_t{m_count} * PageSize);
    for (const auto piece : pieces()) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// ---------------------------------------------------------------------------------------------------
// Header page (layout: format::header). The writer stores: 00 01 00 00 at 0x00, format version
// 01 as 4 bytes, code page 1252, encoding key 0 (pages not encrypted), a password of mask bytes only
// (no password), sort order 09 04 00 00 (General, version 0), engine version "4.0" and commit bytes
// of 256 pairs 00 01.

void writeHeaderPage(std::uint8_t* page, double creationDate) {
    static constexpr std::uint8_t Constants[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                                   0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                                   0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    put32(page, 0x00000100);
    std::memcpy(page + format::header::EngineName, "Standard Jet DB", 16);
    put32(page + format::header::Version, format::header::VersionJet4);
    std::memcpy(page + format::header::Constants, Constants, sizeof Constants);
    put16(page + format::header::CodePage, format::header::WesternCodePage);
    std::uint8_t dateMask[4];
    // Only the whole days count: 45000.75 becomes 45000, bytes C8 AF 00 00, repeated over the
    // password field.
    put32(dateMask, static_cast<std::uint32_t>(static_cast<std::int32_t>(creationDate)));
    for (std::size_t i = 0; i < format::header::PasswordSize; ++i) {
        page[format::header::Password + i] = dateMask[i % 4];
    }
    put32(page + format::header::SortOrder, format::header::GeneralSortOrder);
    putDouble(page + format::header::CreationDate, creationDate);
    // The mask is XORed in place, so a field inside its range must be written before this loop,
    // and the loop must run only once. Bytes not set above must come in as zero.
    constexpr auto stream = format::header::maskKeyStream();
    for (std::size_t i = 0; i < format::header::MaskSize; ++i) {
        page[format::header::MaskStart + i] ^= stream[i];
    }
    put16(page + format::header::Marker, format::header::MarkerValue);
    std::memcpy(page + format::header::EngineVersion, "4.0", 4);
    for (std::size_t i = 0; i < format::header::CommitPairs; ++i) {
        put16(page + format::header::CommitBytes + 2 * i, 0x0100);
    }
}

} // namespace varzelun::jet::writer
