// Page-level building blocks of the Jet 4 writer (see WriterPages.h).
#include "WriterPages.h"

#include "jet/Error.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <map>

namespace varzelun::jet::writer {

// Builds the pages of a database file in memory: PageImage hands out zero-filled pages, and the
// functions here write rows, usage maps, index trees and the header straight into them. RowPlacer
// puts rows on data pages through appendRow() and returns row pointers, and UsageMapPlacer uses it
// to store maps that list sets of pages. writeIndex() cuts sorted entries into leaf pages and
// repeats this one level up until a single root is left. The page fillers set bits with OR and
// leave some fields untouched, so they count on the page being zero beforehand.
void put8(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
}

void put32BigEndian(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

void putDouble(std::uint8_t* at, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

void ByteWriter::u16(unsigned value) {
    u8(value & 0xFF);
    u8((value >> 8) & 0xFF);
}

void ByteWriter::u32(std::uint32_t value) {
    u16(value & 0xFFFF);
    u16(value >> 16);
}

PageImage PageImage::copyForWriting(const PageImage& other, const std::vector<std::uint32_t>& changed) {
    PageImage copy;
    // This copies only the pointers; page bytes are duplicated below, a whole chunk of 256 pages
    // at a time.
    copy.m_chunks = other.m_chunks;
    copy.m_count = other.m_count;
    // Once a chunk has been cloned its use count is 1, so several changed pages in the same chunk
    // cause a single copy. Page numbers beyond the image are ignored.
    const auto own = [&copy](std::size_t chunk) {
        if (chunk < copy.m_chunks.size() && copy.m_chunks[chunk].use_count() > 1) {
            copy.m_chunks[chunk] = std::make_shared<Chunk>(*copy.m_chunks[chunk]);
        }
    };
    for (const auto page : changed) {
        own(page / ChunkPages);
    }
    // allocate() hands out the rest of a partly used chunk without creating a new one, so the copy
    // must own it even if no page in it is listed. With 300 pages, chunk 1 is cloned; with 512,
    // the next page opens a fresh chunk.
    if (copy.m_count % ChunkPages != 0) {
        own(copy.m_count / ChunkPages);
    }
    return copy;
}

// Page numbers are consecutive from 0, and a new chunk is needed at each multiple of 256.
// make_shared value-initializes the array, which is what makes new pages zero.
std::uint32_t PageImage::allocate() {
    if (m_count % ChunkPages == 0) {
        m_chunks.push_back(std::make_shared<Chunk>());
    }
    return m_count++;
}

// The spans point into the chunks, so they must not outlive them. The last one is cut to the pages
// in use: 300 pages give pieces of 256 and 44 pages.
std::vector<std::span<const std::uint8_t>> PageImage::pieces() const {
    std::vector<std::span<const std::uint8_t>> all;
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
// Data pages

void initDataPage(std::uint8_t* page, std::uint32_t owner) {
    // The row count is not written here; it is 0 only because the page was zero before.
    put8(page, 0x01);
    put8(page + 1, 0x01);
    put16(page + format::page::FreeSpace, EmptyPageFreeSpace);
    put32(page + format::page::Owner, owner);
}

std::size_t freeSpace(const std::uint8_t* page) {
    return static_cast<std::size_t>(page[format::page::FreeSpace] | (page[format::page::FreeSpace + 1] << 8));
}

static std::size_t rowCount(const std::uint8_t* page) {
    return static_cast<std::size_t>(page[format::page::RowCount] | (page[format::page::RowCount + 1] << 8));
}

// The 2 extra bytes are for the row's entry in the offset table, which takes its room from the
// same free space as the row.
bool fits(const std::uint8_t* page, std::size_t rowLength) {
    return rowCount(page) < format::page::MaxRows && rowLength + 2 <= freeSpace(page);
}

std::uint32_t appendRow(std::uint8_t* page, std::span<const std::uint8_t> row) {
    assert(fits(page, row.size()));
    const auto rows = rowCount(page);
    // Rows grow down from the page end while the offset table grows up, so a new row ends where
    // the last one starts. On a 4096-byte page, rows of 100 and then 50 bytes start at 3996 and
    // 3946. The mask drops the bits of the table entry that are not part of the offset.
    std::size_t end = PageSize;
    if (rows > 0) {
        const std::uint8_t* last = page + format::page::RowOffsets + 2 * (rows - 1);
        end = static_cast<std::size_t>(last[0] | (last[1] << 8)) & format::page::OffsetMask;
    }
    const auto start = end - row.size();
    std::memcpy(page + start, row.data(), row.size());
    put16(page + format::page::RowOffsets + 2 * rows, static_cast<unsigned>(start));
    put16(page + format::page::RowCount, static_cast<unsigned>(rows + 1));
    put16(page + format::page::FreeSpace, static_cast<unsigned>(freeSpace(page) - row.size() - 2));
    return static_cast<std::uint32_t>(rows);
}

void RowPlacer::adopt(std::uint32_t page) {
    initDataPage(m_image.page(page), m_owner);
    m_pages.push_back(page);
}

std::uint32_t RowPlacer::place(std::span<const std::uint8_t> row) {
    // A row too long for an empty page would not fit on a new one either, so it is refused before
    // any page is allocated.
    if (row.size() + 2 > EmptyPageFreeSpace) {
        throw Error("A row of " + std::to_string(row.size()) + " bytes does not fit on a page");
    }
    // Only the newest page is tried. Space left on earlier pages is not used again, which keeps
    // rows in the order they were placed.
    if (m_pages.empty() || !fits(m_image.page(m_pages.back()), row.size())) {
        adopt(m_image.allocate());
    }
    const auto page = m_pages.back();
    const auto number = appendRow(m_image.page(page), row);
    return rowPointer(page, number);
}

std::vector<std::uint32_t> RowPlacer::pagesWithFreeSpace() const {
    if (m_pages.empty() || freeSpace(m_image.page(m_pages.back())) == 0) {
        return {};
    }
    return {m_pages.back()};
}

// ---------------------------------------------------------------------------------------------------
// Usage maps
//
// Inline map (kind 0x00):            Reference map (kind 0x01):
// OFFSET SIZE MEANING                OFFSET SIZE MEANING
//      0    1 0x00                        0    1 0x01
//      1    4 first page covered          1  4xk bitmap pages (type 0x05); slot j covers pages
//      5  n-5 bitmap, LSB first                  j x 32736 ... (j + 1) x 32736 - 1
// The writer makes every map row 69 bytes long.
namespace usagemap {
constexpr std::size_t RowLength = 69;
// With the bitmap starting at byte 5, 64 bytes remain, which cover 512 pages. The 68 bytes after
// the kind byte hold 17 reference slots.
constexpr std::uint32_t InlinePages = (RowLength - format::usageMap::InlineBitmap) * 8;
constexpr std::size_t ReferenceSlots = (RowLength - 1) / 4;
} // namespace usagemap

std::vector<std::uint8_t> usageMapRow(PageImage& image, std::vector<std::uint32_t> pages) {
    // The range check below takes the lowest and highest page from the two ends, so the list must
    // be sorted. Duplicates do no harm because they set the same bit.
    std::sort(pages.begin(), pages.end());
    std::vector<std::uint8_t> row(usagemap::RowLength, 0);
    // The start is rounded down to a multiple of 8. Pages 13 and 20 give start 8 and bits 5 and
    // 12. Pages 10 and 519 still fit inline, being 511 apart from start 8, but 10 and 520 need a
    // reference map. An empty set gives a row of zeros.
    const std::uint32_t start = pages.empty() ? 0 : pages.front() & ~7u;
    if (pages.empty() || pages.back() - start < usagemap::InlinePages) {
        put32(row.data() + 1, start);
        for (const auto page : pages) {
            const auto bit = page - start;
            row[format::usageMap::InlineBitmap + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        return row;
    }
    row[0] = 0x01;
    std::map<std::size_t, std::uint32_t> bitmapPages;
    for (const auto page : pages) {
        const std::size_t slot = page / format::usageMap::PagesPerBitmapPage;
        // 17 slots of 32736 pages end at page 556511; a higher page number cannot be recorded.
        if (slot >= usagemap::ReferenceSlots) {
            throw Error("The database is too large for this writer");
        }
        // A bitmap page is allocated when the first page of its slot turns up, and slots without
        // pages keep the value 0. Page 40000 belongs to slot 1, bit 7264, which is bit 0 of bitmap
        // byte 908.
        auto [at, added] = bitmapPages.try_emplace(slot, 0);
        if (added) {
            at->second = image.allocate();
            std::uint8_t* bitmap = image.page(at->second);
            put8(bitmap, 0x05);
            put8(bitmap + 1, 0x01);
            put32(row.data() + 1 + 4 * slot, at->second);
        }
        const auto bit = page % format::usageMap::PagesPerBitmapPage;
        image.page(at->second)[format::usageMap::BitmapPageHeader + bit / 8] |=
            static_cast<std::uint8_t>(1u << (bit % 8));
    }
    return row;
}

std::vector<std::uint8_t> globalMapRow(std::uint32_t pageCount) {
    // The bitmap has at least 64 bytes and grows with the file, so above 512 pages the row is
    // longer than the other map rows.
    const std::size_t bitmapBytes =
        std::max<std::size_t>(usagemap::RowLength - format::usageMap::InlineBitmap, (std::size_t{pageCount} + 7) / 8);
    std::vector<std::uint8_t> row(format::usageMap::InlineBitmap + bitmapBytes, 0);
    // Bits past the last page are set up to the end of the final byte: 300 pages set bits 300 to
    // 511, and 1001 pages set 1001 to 1007.
    for (std::size_t page = pageCount; page < bitmapBytes * 8; ++page) {
        row[format::usageMap::InlineBitmap + page / 8] |= static_cast<std::uint8_t>(1u << (page % 8));
    }
    return row;
}

std::uint32_t UsageMapPlacer::place(std::vector<std::uint32_t> pages) {
    // The row is built first, so any bitmap pages it needs are allocated before a new page for the
    // row itself.
    return m_placer.place(usageMapRow(m_image, std::move(pages)));
}

// ---------------------------------------------------------------------------------------------------
// Index pages (layout: format::indexPage)

namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t commonPrefix(const Bytes& a, const Bytes& b) {
    const auto n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Entries as stored on a page: key, 3-byte big-endian page, row number, [4-byte big-endian child].
Bytes entryBytes(const IndexEntry& entry) {
    Bytes bytes(entry.key.begin(), entry.key.end());
    // With the high byte first, comparing the bytes of entries with equal keys orders them by page
    // and then by row.
    bytes.push_back(static_cast<std::uint8_t>(entry.page >> 16));
    bytes.push_back(static_cast<std::uint8_t>(entry.page >> 8));
    bytes.push_back(static_cast<std::uint8_t>(entry.page));
    bytes.push_back(entry.row);
    return bytes;
}

// Entries are kept in full here; prefix is the number of leading bytes that fillIndexPage() leaves
// out of every entry but the first.
struct PageContent {
    std::vector<Bytes> entries;
    std::size_t prefix = 0;
};

// Splits entries into pages greedily; with `usePrefix`, each page shares the longest prefix common
// to all of its entries (the first entry is stored in full).
std::vector<PageContent> paginate(std::vector<Bytes> entries, bool usePrefix) {
    std::vector<PageContent> pages;
    PageContent current;
    std::size_t storedOthers = 0; // bytes of entries after the first, before removing the prefix
    for (auto& entry : entries) {
        if (current.entries.empty()) {
            // The prefix starts one byte short of the first entry, so that an entry equal to it
            // still stores a byte and gets an end position of its own.
            current.prefix = usePrefix ? entry.size() - 1 : 0;
            current.entries.push_back(std::move(entry));
            storedOthers = 0;
            continue;
        }
        // A new entry can only shorten the prefix, and a shorter prefix lengthens the entries
        // already on the page, so the size is worked out again for all of them. Three entries of
        // 10 bytes with a prefix of 6 take 10 + 10 + 10 - 2 * 6 = 18 bytes.
        const auto prefix = usePrefix ? std::min(current.prefix, commonPrefix(current.entries.front(), entry)) : 0;
        const auto others = current.entries.size();
        const auto size = current.entries.front().size() + storedOthers + entry.size() - others * prefix;
        if (size > format::indexPage::Capacity) {
            // A lone entry shares its prefix with nothing, so the starting value must not reach
            // the page. Otherwise the page keeps the prefix it had before the entry that did not
            // fit.
            if (others == 1) {
                current.prefix = 0;
            }
            pages.push_back(std::move(current));
            current = PageContent{};
            current.prefix = usePrefix ? entry.size() - 1 : 0;
            current.entries.push_back(std::move(entry));
            storedOthers = 0;
            continue;
        }
        current.prefix = prefix;
        storedOthers += entry.size();
        current.entries.push_back(std::move(entry));
    }
    if (current.entries.size() == 1) {
        current.prefix = 0;
    }
    // An empty list still yields one page without entries, which becomes the single leaf of an
    // empty index.
    if (!current.entries.empty() || pages.empty()) {
        pages.push_back(std::move(current));
    }
    return pages;
}

void fillIndexPage(std::uint8_t* page, std::uint8_t type, std::uint32_t owner, const PageContent& content) {
    put8(page, type);
    put8(page + 1, 0x01);
    put32(page + format::indexPage::Owner, owner);
    put16(page + format::indexPage::PrefixLength, static_cast<unsigned>(content.prefix));
    // The level is 1 for intermediate pages at any height, not the distance from the leaves.
    put8(page + format::indexPage::Level, type == format::indexPage::TypeLeaf ? 0 : 1);
    std::size_t position = 0;
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const auto& entry = content.entries[i];
        const auto skip = i == 0 ? 0 : content.prefix;
        std::memcpy(page + format::indexPage::Entries + position, entry.data() + skip, entry.size() - skip);
        position += entry.size() - skip;
        // The bit marks the position just past the entry, counted from the start of the entry
        // area. Entries storing 10 and then 4 bytes set bits 10 and 14.
        page[format::indexPage::EndBitmap + position / 8] |= static_cast<std::uint8_t>(1u << (position % 8));
    }
    put16(page + format::indexPage::FreeSpace, static_cast<unsigned>(format::indexPage::Capacity - position));
}

} // namespace

// Page numbers are appended to `pages` without clearing it. The root is allocated last, so it is
// the final one added.
std::uint32_t writeIndex(PageImage& image, std::uint32_t owner, const std::vector<IndexEntry>& entries,
                         std::vector<std::uint32_t>& pages) {
    std::vector<Bytes> level;
    level.reserve(entries.size());
    for (const auto& entry : entries) {
        level.push_back(entryBytes(entry));
    }
    bool leaves = true;
    while (true) {
        const auto contents = paginate(std::move(level), leaves);
        std::vector<std::uint32_t> numbers;
        // All pages of a level get their numbers before any is filled, because each page names the
        // one after it.
        for (std::size_t i = 0; i < contents.size(); ++i) {
            numbers.push_back(image.allocate());
            pages.push_back(numbers.back());
        }
        level.clear();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            std::uint8_t* page = image.page(numbers[i]);
            fillIndexPage(page, leaves ? format::indexPage::TypeLeaf : format::indexPage::TypeIntermediate, owner,
                          contents[i]);
            put32(page + format::indexPage::Previous, i == 0 ? 0 : numbers[i - 1]);
            put32(page + format::indexPage::Next, i + 1 == contents.size() ? 0 : numbers[i + 1]);
            if (!contents[i].entries.empty()) {
                // The parent's entry: the child's last entry (key and row reference) and the child.
                Bytes parent = contents[i].entries.back();
                // An entry taken from an intermediate page ends with the number of its own child,
                // which has to make way for the number of this page.
                if (!leaves) {
                    parent.resize(parent.size() - 4);
                }
                parent.resize(parent.size() + 4);
                put32BigEndian(parent.data() + parent.size() - 4, numbers[i]);
                level.push_back(std::move(parent));
            }
        }
        // A single page on a level is the root. Three leaves, for example, give three parent
        // entries, which form the root if they fit on one page.
        if (contents.size() == 1) {
            return numbers.front();
        }
        leaves = false;
    }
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
    // The 16 bytes are the 15 characters and the terminating zero.
    std::memcpy(page + format::header::EngineName, "Standard Jet DB", 16);
    put32(page + format::header::Version, 1);
    std::memcpy(page + format::header::Constants, Constants, sizeof Constants);
    put16(page + format::header::CodePage, 1252);
    // The date's whole part, low byte first, is repeated over the password field: 45000.75 gives
    // C8 AF 00 00. The date must fit a 32-bit integer once its fraction is dropped.
    std::uint8_t dateMask[4];
    put32(dateMask, static_cast<std::uint32_t>(static_cast<std::int32_t>(creationDate)));
    for (std::size_t i = 0; i < format::header::PasswordSize; ++i) {
        page[format::header::Password + i] = dateMask[i % 4];
    }
    put32(page + format::header::SortOrder, 0x0409);
    putDouble(page + format::header::CreationDate, creationDate);
    constexpr auto stream = format::header::maskKeyStream();
    // The mask is XORed onto the bytes already present, so fields in its range have to be written
    // before this loop, and it must run just once.
    for (std::size_t i = 0; i < format::header::MaskSize; ++i) {
        page[format::header::MaskStart + i] ^= stream[i];
    }
    put16(page + format::header::Marker, 0x0654);
    std::memcpy(page + format::header::EngineVersion, "4.0", 4);
    for (std::size_t i = 0; i < format::header::CommitPairs; ++i) {
        put16(page + format::header::CommitBytes + 2 * i, 0x0100);
    }
}

} // namespace varzelun::jet::writer
