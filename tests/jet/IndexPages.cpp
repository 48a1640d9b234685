#include "IndexPages.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace varzelun::jet::testing {
namespace {

constexpr std::size_t PageSize = 4096;
constexpr std::size_t MaxPagesWalked = 100000;

namespace tdef {
constexpr std::size_t NextPage = 4;
constexpr std::size_t ContinuationStart = 8;
constexpr std::size_t ColumnCount = 0x2D;
constexpr std::size_t RealIndexCount = 0x33;
constexpr std::size_t VariablePart = 0x3F;
constexpr std::size_t RealIndexCounterSize = 12;
constexpr std::size_t ColumnRecordSize = 25;
constexpr std::size_t ColumnType = 0;
constexpr std::size_t ColumnNumber = 5;
constexpr std::size_t RealIndexSize = 52;
constexpr std::size_t IndexColumnSlots = 4; // 10 x (u16 column number, u8 order)
constexpr std::size_t IndexColumnSlotCount = 10;
constexpr std::size_t IndexRootPage = 38;
constexpr std::size_t IndexFlags = 46;
constexpr std::uint16_t UnusedColumn = 0xFFFF;
constexpr std::uint8_t AscendingOrder = 0x01;
} // namespace tdef

// OFFSET SIZE MEANING (index pages)
// 0      1    0x04 leaf, 0x03 intermediate
// 16     4    next page at this level (0 = none)
// 24     2    length of the prefix that later entries on the page leave out
// 27     453  entry-end bitmap: bit p set when an entry ends at EntriesStart + p
// 480         entries; leaf: key + 3-byte page + 1-byte row (big-endian), intermediate: the same
//             followed by a 4-byte big-endian child page
namespace ipage {
constexpr std::uint8_t Leaf = 0x04;
constexpr std::uint8_t Intermediate = 0x03;
constexpr std::size_t NextPage = 16;
constexpr std::size_t PrefixLength = 24;
constexpr std::size_t Bitmap = 27;
constexpr std::size_t EntriesStart = 480;
constexpr std::size_t RowPointerSize = 4;
constexpr std::size_t ChildPageSize = 4;
} // namespace ipage

std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
}

const std::uint8_t* page(const std::vector<std::uint8_t>& file, std::uint32_t number) {
    if ((static_cast<std::size_t>(number) + 1) * PageSize > file.size()) {
        throw std::runtime_error("page " + std::to_string(number) + " is beyond the file");
    }
    return file.data() + static_cast<std::size_t>(number) * PageSize;
}

std::vector<std::uint8_t> definition(const std::vector<std::uint8_t>& file, std::uint32_t tdefPage) {
    std::vector<std::uint8_t> buffer(page(file, tdefPage), page(file, tdefPage) + PageSize);
    std::uint32_t next = u32(buffer.data() + tdef::NextPage);
    for (std::size_t hops = 0; next != 0; ++hops) {
        if (hops > 100) {
            throw std::runtime_error("table definition chain does not end");
        }
        const std::uint8_t* p = page(file, next);
        buffer.insert(buffer.end(), p + tdef::ContinuationStart, p + PageSize);
        next = u32(p + tdef::NextPage);
    }
    return buffer;
}

// The entries of one index page, each with the page's shared prefix put back.
std::vector<std::string> pageEntries(const std::uint8_t* p) {
    const std::size_t prefix = u16(p + ipage::PrefixLength);
    std::vector<std::string> entries;
    std::size_t start = ipage::EntriesStart;
    for (std::size_t at = ipage::EntriesStart; at < PageSize; ++at) {
        const std::size_t bit = at - ipage::EntriesStart;
        if ((p[ipage::Bitmap + bit / 8] >> (bit % 8) & 1) == 0) {
            continue;
        }
        std::string entry(reinterpret_cast<const char*>(p + start), at - start);
        if (!entries.empty()) {
            entry = entries.front().substr(0, prefix) + entry;
        }
        entries.push_back(std::move(entry));
        start = at;
    }
    return entries;
}

void readEntries(const std::vector<std::uint8_t>& file, IndexEntries& index) {
    std::uint32_t number = index.rootPage;
    std::size_t walked = 0;
    while (page(file, number)[0] == ipage::Intermediate) {
        const auto entries = pageEntries(page(file, number));
        if (entries.empty() || ++walked > MaxPagesWalked) {
            throw std::runtime_error("bad intermediate index page " + std::to_string(number));
        }
        number = bigEndian(entries.front(), entries.front().size() - ipage::ChildPageSize, ipage::ChildPageSize);
    }
    for (; number != 0; number = u32(page(file, number) + ipage::NextPage)) {
        const std::uint8_t* p = page(file, number);
        if (p[0] != ipage::Leaf || ++walked > MaxPagesWalked) {
            throw std::runtime_error("bad leaf index page " + std::to_string(number));
        }
        for (const std::string& entry : pageEntries(p)) {
            const std::size_t keySize = entry.size() - ipage::RowPointerSize;
            const std::uint32_t dataPage = bigEndian(entry, keySize, 3);
            const auto row = static_cast<std::uint16_t>(bigEndian(entry, keySize + 3, 1));
            index.keys[{dataPage, row}] = entry.substr(0, keySize);
            ++index.entryCount;
        }
    }
}

} // namespace

std::vector<IndexEntries> readIndexes(const std::vector<std::uint8_t>& file, std::uint32_t tdefPage) {
    const std::vector<std::uint8_t> d = definition(file, tdefPage);
    const std::size_t columnCount = u16(d.data() + tdef::ColumnCount);
    const std::size_t realIndexCount = u32(d.data() + tdef::RealIndexCount);
    std::size_t at = tdef::VariablePart + tdef::RealIndexCounterSize * realIndexCount;
    std::map<std::uint16_t, ColumnType> types;
    for (std::size_t i = 0; i < columnCount; ++i, at += tdef::ColumnRecordSize) {
        types[u16(d.data() + at + tdef::ColumnNumber)] = static_cast<ColumnType>(d.at(at + tdef::ColumnType));
    }
    for (std::size_t i = 0; i < columnCount; ++i) {
        at += 2U + u16(d.data() + at);
    }
    std::vector<IndexEntries> indexes;
    for (std::size_t i = 0; i < realIndexCount; ++i, at += tdef::RealIndexSize) {
        if (at + tdef::RealIndexSize > d.size()) {
            throw std::runtime_error("table definition ends inside an index definition");
        }
        IndexEntries index;
        for (std::size_t slot = 0; slot < tdef::IndexColumnSlotCount; ++slot) {
            const std::uint8_t* s = d.data() + at + tdef::IndexColumnSlots + 3 * slot;
            const std::uint16_t column = u16(s);
            if (column == tdef::UnusedColumn) {
                continue;
            }
            index.columnNumbers.push_back(column);
            index.ascending.push_back(s[2] == tdef::AscendingOrder);
            index.types.push_back(types.at(column));
        }
        index.rootPage = u32(d.data() + at + tdef::IndexRootPage);
        index.flags = d[at + tdef::IndexFlags];
        readEntries(file, index);
        indexes.push_back(std::move(index));
    }
    return indexes;
}

std::vector<IndexEntries> readIndexes(const std::string& path, std::uint32_t tdefPage) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return readIndexes(file, tdefPage);
}

} // namespace varzelun::jet::testing
