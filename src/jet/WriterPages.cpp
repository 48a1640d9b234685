// Page-level building blocks of the Jet 4 writer (see WriterPages.h).
#include "WriterPages.h"

#include "Error.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <map>

namespace varzelun::jet::writer {

void put8(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
}

void put16(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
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

void ByteWriter::f64(double value) {
    const auto at = bytes.size();
    zeros(8);
    putDouble(bytes.data() + at, value);
}

PageImage PageImage::copyForWriting(const PageImage& other, const std::vector<std::uint32_t>& changed) {
    PageImage copy;
    copy.m_chunks = other.m_chunks;
    copy.m_count = other.m_count;
    const auto own = [&copy](std::size_t chunk) {
        if (chunk < copy.m_chunks.size() && copy.m_chunks[chunk].use_count() > 1) {
            copy.m_chunks[chunk] = std::make_shared<Chunk>(*copy.m_chunks[chunk]);
        }
    };
    for (const auto page : changed) {
        own(page / ChunkPages);
    }
    if (copy.m_count % ChunkPages != 0) {
        own(copy.m_count / ChunkPages);
    }
    return copy;
}

std::uint32_t PageImage::allocate() {
    if (m_count % ChunkPages == 0) {
        m_chunks.push_back(std::make_shared<Chunk>());
    }
    return m_count++;
}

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
    put8(page, 0x01);
    put8(page + 1, 0x01);
    put16(page + datapage::FreeSpace, datapage::EmptyFreeSpace);
    put32(page + datapage::Owner, owner);
}

std::size_t freeSpace(const std::uint8_t* page) {
    return static_cast<std::size_t>(page[datapage::FreeSpace] | (page[datapage::FreeSpace + 1] << 8));
}

static std::size_t rowCount(const std::uint8_t* page) {
    return static_cast<std::size_t>(page[datapage::RowCount] | (page[datapage::RowCount + 1] << 8));
}

bool fits(const std::uint8_t* page, std::size_t rowLength) {
    return rowCount(page) < datapage::MaxRows && rowLength + 2 <= freeSpace(page);
}

std::uint32_t appendRow(std::uint8_t* page, std::span<const std::uint8_t> row) {
    assert(fits(page, row.size()));
    const auto rows = rowCount(page);
    std::size_t end = PageSize;
    if (rows > 0) {
        const std::uint8_t* last = page + datapage::Directory + 2 * (rows - 1);
        end = static_cast<std::size_t>(last[0] | (last[1] << 8)) & 0x1FFF;
    }
    const auto start = end - row.size();
    std::memcpy(page + start, row.data(), row.size());
    put16(page + datapage::Directory + 2 * rows, static_cast<unsigned>(start));
    put16(page + datapage::RowCount, static_cast<unsigned>(rows + 1));
    put16(page + datapage::FreeSpace, static_cast<unsigned>(freeSpace(page) - row.size() - 2));
    return static_cast<std::uint32_t>(rows);
}

void RowPlacer::adopt(std::uint32_t page) {
    initDataPage(m_image.page(page), m_owner);
    m_pages.push_back(page);
}

std::uint32_t RowPlacer::place(std::span<const std::uint8_t> row) {
    if (row.size() + 2 > datapage::EmptyFreeSpace) {
        throw Error("A row of " + std::to_string(row.size()) + " bytes does not fit on a page");
    }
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
namespace usagemap {
constexpr std::size_t RowLength = 69;
constexpr std::size_t InlineBitmap = 5;
constexpr std::uint32_t InlinePages = (RowLength - InlineBitmap) * 8;
constexpr std::size_t ReferenceSlots = (RowLength - 1) / 4;
constexpr std::size_t BitmapPageData = 4;
constexpr std::uint32_t PagesPerBitmapPage = (PageSize - BitmapPageData) * 8;
} // namespace usagemap

std::vector<std::uint8_t> usageMapRow(PageImage& image, std::vector<std::uint32_t> pages) {
    std::sort(pages.begin(), pages.end());
    std::vector<std::uint8_t> row(usagemap::RowLength, 0);
    const std::uint32_t start = pages.empty() ? 0 : pages.front() & ~7u;
    if (pages.empty() || pages.back() - start < usagemap::InlinePages) {
        put32(row.data() + 1, start);
        for (const auto page : pages) {
            const auto bit = page - start;
            row[usagemap::InlineBitmap + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        return row;
    }
    row[0] = 0x01;
    std::map<std::size_t, std::uint32_t> bitmapPages;
    for (const auto page : pages) {
        const std::size_t slot = page / usagemap::PagesPerBitmapPage;
        if (slot >= usagemap::ReferenceSlots) {
            throw Error("The database is too large for this writer");
        }
        auto [at, added] = bitmapPages.try_emplace(slot, 0);
        if (added) {
            at->second = image.allocate();
            std::uint8_t* bitmap = image.page(at->second);
            put8(bitmap, 0x05);
            put8(bitmap + 1, 0x01);
            put32(row.data() + 1 + 4 * slot, at->second);
        }
        const auto bit = page % usagemap::PagesPerBitmapPage;
        image.page(at->second)[usagemap::BitmapPageData + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    return row;
}

std::vector<std::uint8_t> globalMapRow(std::uint32_t pageCount) {
    const std::size_t bitmapBytes =
        std::max<std::size_t>(usagemap::RowLength - usagemap::InlineBitmap, (std::size_t{pageCount} + 7) / 8);
    std::vector<std::uint8_t> row(usagemap::InlineBitmap + bitmapBytes, 0);
    for (std::size_t page = pageCount; page < bitmapBytes * 8; ++page) {
        row[usagemap::InlineBitmap + page / 8] |= static_cast<std::uint8_t>(1u << (page % 8));
    }
    return row;
}

std::uint32_t UsageMapPlacer::place(std::vector<std::uint32_t> pages) {
    return m_placer.place(usageMapRow(m_image, std::move(pages)));
}

// ---------------------------------------------------------------------------------------------------
// Index pages
//
// OFFSET SIZE MEANING
//   0x00    1 0x04 leaf, 0x03 intermediate
//   0x01    1 0x01
//   0x02    2 free space: 4096 - end of the last entry
//   0x04    4 owning TDEF page
//   0x08    4 zero
//   0x0C    4 previous page at this level (0 = none)
//   0x10    4 next page at this level (0 = none)
//   0x14    4 tail page (0: every child has an entry)
//   0x18    2 length of the prefix shared by all entries of the page
//   0x1A    1 0 on leaves, 1 on intermediate pages
//   0x1B  453 entry-end bitmap: bit p set when an entry ends at 0x1E0 + p
//  0x1E0      entries; every entry after the first omits the shared prefix
namespace indexpage {
constexpr std::uint8_t LeafType = 0x04;
constexpr std::uint8_t IntermediateType = 0x03;
constexpr std::size_t FreeSpace = 0x02;
constexpr std::size_t Owner = 0x04;
constexpr std::size_t Previous = 0x0C;
constexpr std::size_t Next = 0x10;
constexpr std::size_t PrefixLength = 0x18;
constexpr std::size_t Level = 0x1A;
constexpr std::size_t EndBitmap = 0x1B;
constexpr std::size_t Entries = 0x1E0;
constexpr std::size_t Capacity = PageSize - Entries;
} // namespace indexpage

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
    bytes.push_back(static_cast<std::uint8_t>(entry.page >> 16));
    bytes.push_back(static_cast<std::uint8_t>(entry.page >> 8));
    bytes.push_back(static_cast<std::uint8_t>(entry.page));
    bytes.push_back(entry.row);
    return bytes;
}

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
            current.prefix = usePrefix ? entry.size() - 1 : 0;
            current.entries.push_back(std::move(entry));
            storedOthers = 0;
            continue;
        }
        const auto prefix = usePrefix ? std::min(current.prefix, commonPrefix(current.entries.front(), entry)) : 0;
        const auto others = current.entries.size();
        const auto size = current.entries.front().size() + storedOthers + entry.size() - others * prefix;
        if (size > indexpage::Capacity) {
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
    if (!current.entries.empty() || pages.empty()) {
        pages.push_back(std::move(current));
    }
    return pages;
}

void fillIndexPage(std::uint8_t* page, std::uint8_t type, std::uint32_t owner, const PageContent& content) {
    put8(page, type);
    put8(page + 1, 0x01);
    put32(page + indexpage::Owner, owner);
    put16(page + indexpage::PrefixLength, static_cast<unsigned>(content.prefix));
    put8(page + indexpage::Level, type == indexpage::LeafType ? 0 : 1);
    std::size_t position = 0;
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const auto& entry = content.entries[i];
        const auto skip = i == 0 ? 0 : content.prefix;
        std::memcpy(page + indexpage::Entries + position, entry.data() + skip, entry.size() - skip);
        position += entry.size() - skip;
        page[indexpage::EndBitmap + position / 8] |= static_cast<std::uint8_t>(1u << (position % 8));
    }
    put16(page + indexpage::FreeSpace, static_cast<unsigned>(indexpage::Capacity - position));
}

} // namespace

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
        for (std::size_t i = 0; i < contents.size(); ++i) {
            numbers.push_back(image.allocate());
            pages.push_back(numbers.back());
        }
        level.clear();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            std::uint8_t* page = image.page(numbers[i]);
            fillIndexPage(page, leaves ? indexpage::LeafType : indexpage::IntermediateType, owner, contents[i]);
            put32(page + indexpage::Previous, i == 0 ? 0 : numbers[i - 1]);
            put32(page + indexpage::Next, i + 1 == contents.size() ? 0 : numbers[i + 1]);
            if (!contents[i].entries.empty()) {
                // The parent's entry: the child's last entry (key and row reference) and the child.
                Bytes parent = contents[i].entries.back();
                if (!leaves) {
                    parent.resize(parent.size() - 4);
                }
                parent.resize(parent.size() + 4);
                put32BigEndian(parent.data() + parent.size() - 4, numbers[i]);
                level.push_back(std::move(parent));
            }
        }
        if (contents.size() == 1) {
            return numbers.front();
        }
        leaves = false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Header page
//
// OFFSET SIZE MEANING (bytes 0x18..0x97 are masked with an RC4 key stream)
//   0x00    4 00 01 00 00
//   0x04   16 "Standard Jet DB"
//   0x14    4 format version 01 (Jet 4)
//   0x18   24 constant bytes
//   0x3C    2 code page 1252
//   0x3E    4 encoding key, 0: pages not encrypted
//   0x42   40 password, XORed with the creation date's integer part: all mask bytes = no password
//   0x6E    4 sort order: 09 04 00 00 (General, version 0)
//   0x72    8 creation date, f64 in Access's date format
//   0x98    2 54 06
//   0x9C    4 "4.0"
//  0xE00  512 commit bytes: 256 pairs 00 01
namespace header {
constexpr std::size_t EngineName = 0x04;
constexpr std::size_t Version = 0x14;
constexpr std::size_t Constants = 0x18;
constexpr std::size_t CodePage = 0x3C;
constexpr std::size_t Password = 0x42;
constexpr std::size_t PasswordLength = 40;
constexpr std::size_t SortOrder = 0x6E;
constexpr std::size_t CreationDate = 0x72;
constexpr std::size_t MaskStart = 0x18;
constexpr std::size_t MaskLength = 128;
constexpr std::size_t Marker = 0x98;
constexpr std::size_t EngineVersion = 0x9C;
constexpr std::size_t CommitBytes = 0xE00;
constexpr std::size_t CommitPairs = 256;
} // namespace header

static std::array<std::uint8_t, header::MaskLength> headerKeyStream() {
    const std::array<std::uint8_t, 4> key{0xC7, 0xDA, 0x39, 0x6B};
    std::array<std::uint8_t, 256> state{};
    for (std::size_t i = 0; i < state.size(); ++i) {
        state[i] = static_cast<std::uint8_t>(i);
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < state.size(); ++i) {
        j = (j + state[i] + key[i % key.size()]) % 256;
        std::swap(state[i], state[j]);
    }
    std::array<std::uint8_t, header::MaskLength> stream{};
    std::size_t i = 0;
    j = 0;
    for (auto& byte : stream) {
        i = (i + 1) % 256;
        j = (j + state[i]) % 256;
        std::swap(state[i], state[j]);
        byte = state[(state[i] + state[j]) % 256];
    }
    return stream;
}

void writeHeaderPage(std::uint8_t* page, double creationDate) {
    static constexpr std::uint8_t Constants[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                                   0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                                   0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    put32(page, 0x00000100);
    std::memcpy(page + header::EngineName, "Standard Jet DB", 16);
    put32(page + header::Version, 1);
    std::memcpy(page + header::Constants, Constants, sizeof Constants);
    put16(page + header::CodePage, 1252);
    std::uint8_t dateMask[4];
    put32(dateMask, static_cast<std::uint32_t>(static_cast<std::int32_t>(creationDate)));
    for (std::size_t i = 0; i < header::PasswordLength; ++i) {
        page[header::Password + i] = dateMask[i % 4];
    }
    put32(page + header::SortOrder, 0x0409);
    putDouble(page + header::CreationDate, creationDate);
    const auto stream = headerKeyStream();
    for (std::size_t i = 0; i < header::MaskLength; ++i) {
        page[header::MaskStart + i] ^= stream[i];
    }
    put16(page + header::Marker, 0x0654);
    std::memcpy(page + header::EngineVersion, "4.0", 4);
    for (std::size_t i = 0; i < header::CommitPairs; ++i) {
        put16(page + header::CommitBytes + 2 * i, 0x0100);
    }
}

} // namespace varzelun::jet::writer
