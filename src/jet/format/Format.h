// Byte offsets and constants of the Jet 4 on-disk structures, one small namespace per structure, and
// little-endian readers and writers. Every parser takes its numbers from here; the tables above each namespace
// give OFFSET / SIZE / MEANING as stored in the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace varzelun::jet::format {

constexpr std::size_t PageSize = 4096;
// A Jet 4 file is at most 2 GB: page numbers have room for more, but the engine's own lock bytes
// (Locks.h) lie just past that size, and other Jet programs refuse larger files.
constexpr std::uint64_t MaxFileSize = std::uint64_t{1} << 31;
constexpr std::uint32_t MaxFilePages = static_cast<std::uint32_t>(MaxFileSize / PageSize);

inline std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t u64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}
inline void put16(std::uint8_t* p, std::size_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
inline void put64(std::uint8_t* p, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
inline void putDouble(std::uint8_t* p, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put64(p, bits);
}
// Big-endian numbers of `size` bytes (up to 4), as index entries store row and page numbers.
inline std::uint32_t bigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}
inline void putBigEndian(std::uint8_t* p, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        p[size - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
inline double f64(const std::uint8_t* p) {
    double value;
    std::uint64_t bits = u64(p);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline float f32(const std::uint8_t* p) {
    float value;
    std::uint32_t bits = u32(p);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Row pointer: low byte row number, upper 24 bits page number.
constexpr std::size_t RowPointerSize = 4;
inline std::uint32_t pointerPage(std::uint32_t pointer) {
    return pointer >> 8;
}
inline std::uint8_t pointerRow(std::uint32_t pointer) {
    return static_cast<std::uint8_t>(pointer & 0xFF);
}
inline std::uint32_t rowPointer(std::uint32_t page, std::uint32_t row) {
    return (page << 8) | row;
}

// Page 0, the database header.
// OFFSET SIZE MEANING
// 0x00   1    page type 0x00
// 0x04   16   engine name, NUL-terminated ASCII ("Standard Jet DB")
// 0x14   1    format version: 0 Jet 3, 1 Jet 4, 2.. ACE
// 0x18   128  masked with the RC4 key stream of HeaderMaskKey
// 0x18   24   (masked) constant bytes
// 0x3C   2    (masked) code page
// 0x3E   4    (masked) database encoding key; non-zero = encrypted pages
// 0x42   40   (masked) password, UCS-2, XORed again with the creation date's integer part
// 0x6E   4    (masked) sort order
// 0x72   8    (masked) creation date, f64
// 0x98   2    54 06
// 0x9C   4    engine version, NUL-terminated ASCII ("4.0")
// 0xE00  512  commit bytes: 256 pairs
namespace header {
constexpr std::size_t EngineName = 0x04;
constexpr std::size_t EngineNameSize = 16;
constexpr std::size_t Version = 0x14;
constexpr std::size_t MaskStart = 0x18;
constexpr std::size_t MaskSize = 128;
constexpr std::size_t Constants = 0x18;
constexpr std::size_t CodePage = 0x3C;
constexpr std::size_t EncodingKey = 0x3E;
constexpr std::size_t Password = 0x42;
constexpr std::size_t PasswordSize = 40;
constexpr std::size_t SortOrder = 0x6E;
constexpr std::size_t CreationDate = 0x72;
constexpr std::size_t Marker = 0x98;
constexpr std::size_t EngineVersion = 0x9C;
constexpr std::size_t CommitBytes = 0xE00;
constexpr std::size_t CommitPairs = 256;
constexpr std::uint8_t HeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::uint8_t VersionJet3 = 0x00;
constexpr std::uint8_t VersionJet4 = 0x01;
// What the writer of new files stores (NewFilePages.cpp): Windows code page 1252, the General sort
// order (0x0409, version 0) and the marker Jet 4 files carry.
constexpr std::uint16_t WesternCodePage = 1252;
constexpr std::uint32_t GeneralSortOrder = 0x0409;
constexpr std::uint16_t MarkerValue = 0x0654;

// The RC4 key stream of HeaderMaskKey; bytes MaskStart.. of page 0 are stored XORed with it.
constexpr std::array<std::uint8_t, MaskSize> maskKeyStream() {
    std::array<std::uint8_t, 256> state{};
    for (std::size_t i = 0; i < state.size(); ++i) {
        state[i] = static_cast<std::uint8_t>(i);
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < state.size(); ++i) {
        j = (j + state[i] + HeaderMaskKey[i % 4]) % 256;
        std::swap(state[i], state[j]);
    }
    std::array<std::uint8_t, MaskSize> stream{};
    std::size_t a = 0;
    j = 0;
    for (auto& byte : stream) {
        a = (a + 1) % 256;
        j = (j + state[a]) % 256;
        std::swap(state[a], state[j]);
        byte = state[(state[a] + state[j]) % 256];
    }
    return stream;
}
} // namespace header

// Type-0x01 pages (data, long values, usage maps) and their row directory.
// OFFSET SIZE MEANING
// 0x00   1    page type
// 0x01   1    0x01
// 0x02   2    free space: 4096 - 14 - 2n - bytes of rows
// 0x04   4    owner: TDEF page of the table, "LVAL" for long-value pages, 0 for usage-map pages
// 0x0C   2    row count n (at most 255)
// 0x0E   2n   row offset table; entry i: bits 0x1FFF offset, 0x8000 skip, 0x4000 overflow pointer
namespace page {
constexpr std::size_t Type = 0x00;
constexpr std::size_t SecondByte = 0x01; // of every page but page 0
constexpr std::uint8_t SecondByteValue = 0x01;
constexpr std::size_t FreeSpace = 0x02;
constexpr std::size_t Owner = 0x04;
constexpr std::size_t RowCount = 0x0C;
constexpr std::size_t RowOffsets = 0x0E;
constexpr std::uint8_t TypeData = 0x01;
constexpr std::uint8_t TypeTdef = 0x02;
constexpr std::uint8_t TypeUsageBitmap = 0x05;
constexpr std::uint16_t OffsetMask = 0x1FFF;
constexpr std::uint16_t SkipFlag = 0x8000;
constexpr std::uint16_t OverflowFlag = 0x4000;
constexpr std::uint32_t LvalOwner = 0x4C41564C; // "LVAL"
constexpr std::size_t MaxRows = 255;
} // namespace page

// Table definition (TDEF): first page in full, continuation pages from byte 8 on.
// OFFSET SIZE MEANING
// 0x00   1    page type 0x02
// 0x01   1    0x01
// 0x02   2    free space on this page
// 0x04   4    next TDEF page, 0 if none
// 0x08   4    total definition length, page header and trailer included
// 0x0C   4    1625
// 0x10   4    row count (may be stale)
// 0x14   4    last auto-number handed out
// 0x18   1    1: auto-numbers enabled
// 0x28   1    table type: 0x4E user, 0x53 system
// 0x29   2    maximum column count (counts deleted columns)
// 0x2B   2    variable column slot count (counts deleted columns)
// 0x2D   2    live column count
// 0x2F   4    logical index count
// 0x33   4    real index count
// 0x37   4    row pointer to the owned-pages usage map
// 0x3B   4    row pointer to the free-space usage map
// 0x3F        real index counters (12 bytes each: u32 0, u32 distinct keys, u32 0), column records,
//             column names (u16 byte length, UCS-2LE), real index definitions, logical index
//             definitions, logical index names, long-value map list (u16 column number, row
//             pointers to the owned-pages and free-space maps), trailer FF FF
namespace tdef {
constexpr std::size_t FreeSpace = 0x02;
constexpr std::size_t NextPage = 0x04;
constexpr std::size_t ContinuationHeader = 8;
constexpr std::size_t Length = 0x08;
constexpr std::size_t Marker = 0x0C;
constexpr std::size_t RowCount = 0x10;
constexpr std::size_t AutoNumber = 0x14;
constexpr std::size_t AutoNumberEnabled = 0x18;
constexpr std::size_t TableType = 0x28;
constexpr std::size_t MaxColumns = 0x29;
constexpr std::size_t VarColumns = 0x2B;
constexpr std::size_t ColumnCount = 0x2D;
constexpr std::size_t LogicalIndexCount = 0x2F;
constexpr std::size_t RealIndexCount = 0x33;
constexpr std::size_t OwnedPages = 0x37;
constexpr std::size_t FreeSpacePages = 0x3B;
constexpr std::size_t VariablePart = 0x3F;
constexpr std::uint32_t MarkerValue = 1625;
constexpr std::uint8_t UserTable = 0x4E;
constexpr std::uint8_t SystemTable = 0x53;
constexpr std::size_t RealIndexCounterSize = 12;
constexpr std::size_t DistinctKeys = 4; // within a real index counter
constexpr std::uint16_t Trailer = 0xFFFF;
constexpr std::size_t MaxPages = 64;
// An entry of the long-value map list.
constexpr std::size_t LongValueMapEntrySize = 10;
constexpr std::size_t LongValueMapColumn = 0;
constexpr std::size_t LongValueMapOwned = 2;
constexpr std::size_t LongValueMapFree = 6;
} // namespace tdef

// Column record, 25 bytes.
// OFFSET SIZE MEANING
// 0      1    data type
// 1      4    1625
// 5      2    column number (null-mask bit, index references)
// 7      2    variable slot index
// 9      2    the column number again in user tables, 0 in system tables
// 11     1    Numeric precision (Text/Memo: u32 sort order, 09 04 00 00 for General)
// 12     1    Numeric scale
// 15     1    flags: 0x01 fixed length, 0x02 updatable, 0x04 Long auto-number, 0x10 system column,
//             0x20 security id, 0x40 GUID auto-number
// 16     1    extended flags: 0x01 Unicode compression allowed, 0xC0 calculated
// 17     4    zero
// 21     2    offset in the fixed area
// 23     2    length in bytes
namespace column {
constexpr std::size_t Size = 25;
constexpr std::size_t Type = 0;
constexpr std::size_t Marker = 1; // tdef::MarkerValue
constexpr std::size_t Number = 5;
constexpr std::size_t VarIndex = 7;
constexpr std::size_t NumberAgain = 9;
constexpr std::size_t Precision = 11;
constexpr std::size_t SortOrder = 11;
constexpr std::uint32_t GeneralSortOrder = header::GeneralSortOrder; // the same number as the header's
constexpr std::size_t Scale = 12;
constexpr std::size_t Flags = 15;
constexpr std::size_t ExtendedFlags = 16;
constexpr std::size_t FixedOffset = 21;
constexpr std::size_t Length = 23;
constexpr std::uint8_t FixedFlag = 0x01;
constexpr std::uint8_t UpdatableFlag = 0x02;
constexpr std::uint8_t AutoNumberFlag = 0x04;
constexpr std::uint8_t SystemFlag = 0x10;
constexpr std::uint8_t SecurityIdFlag = 0x20;
constexpr std::uint8_t GuidAutoNumberFlag = 0x40;
constexpr std::uint8_t CompressedUnicodeFlag = 0x01;
constexpr std::uint8_t CalculatedFlags = 0xC0;
} // namespace column

// Real index definition, 52 bytes.
// OFFSET SIZE MEANING
// 0      4    1923
// 4      30   10 slots of (u16 column number, u8 order: bit 0x01 ascending, else descending); unused
//             slots hold column 0xFFFF
// 34     4    row pointer to the index's usage map
// 38     4    root page
// 42     4    zero
// 46     1    flags: 0x01 unique, 0x02 ignore nulls, 0x08 required, 0x80 always set
namespace realIndex {
constexpr std::size_t Size = 52;
constexpr std::size_t Marker = 0;
constexpr std::size_t Columns = 4;
constexpr std::size_t ColumnSlots = 10;
constexpr std::size_t ColumnSlotSize = 3;
constexpr std::size_t ColumnOrder = 2; // within a column slot
constexpr std::size_t UsageMap = 34;
constexpr std::size_t RootPage = 38;
constexpr std::size_t Flags = 46;
constexpr std::uint8_t AscendingOrder = 0x01;
constexpr std::uint16_t UnusedSlot = 0xFFFF;
constexpr std::uint32_t MarkerValue = 1923;
constexpr std::uint8_t UniqueFlag = 0x01;
constexpr std::uint8_t IgnoreNullsFlag = 0x02;
constexpr std::uint8_t RequiredFlag = 0x08;
constexpr std::uint8_t AlwaysFlag = 0x80;
} // namespace realIndex

// Logical index definition, 28 bytes.
// OFFSET SIZE MEANING
// 0      4    1625
// 4      4    logical index number
// 8      4    number of the real index holding the data
// 12     1    foreign key: type of the related table
// 13     4    foreign key: related logical index number, -1 if none
// 17     4    foreign key: TDEF page of the related table
// 21     1    cascade updates (engine-made indexes of system tables: 04)
// 22     1    cascade deletes (the same)
// 23     1    kind: 0x01 primary key, 0x02 foreign key
// 24     4    zero
namespace logicalIndex {
constexpr std::size_t Size = 28;
constexpr std::size_t Marker = 0; // tdef::MarkerValue
constexpr std::size_t Number = 4;
constexpr std::size_t RealIndex = 8;
constexpr std::size_t RelatedIndex = 13;
constexpr std::size_t CascadeUpdates = 21;
constexpr std::size_t CascadeDeletes = 22;
constexpr std::size_t Kind = 23;
constexpr std::uint32_t NoRelatedIndex = 0xFFFFFFFF;
constexpr std::uint8_t PrimaryKey = 0x01;
} // namespace logicalIndex

// Index page (B-tree node).
// OFFSET SIZE MEANING
// 0x00   1    page type: 0x04 leaf, 0x03 intermediate
// 0x01   1    0x01
// 0x02   2    free space: 4096 - end of the last entry
// 0x04   4    owning TDEF page
// 0x0C   4    previous page at this level (0 = none)
// 0x10   4    next page at this level (0 = none)
// 0x14   4    tail page (0: every child has an entry)
// 0x18   2    length of the prefix shared by all entries of the page
// 0x1A   1    0 on leaves, 1 on intermediate pages
// 0x1B   453  entry-end bitmap: bit p set when an entry ends at 0x1E0 + p
// 0x1E0       entries; every entry after the first omits the shared prefix
namespace indexPage {
constexpr std::uint8_t TypeLeaf = 0x04;
constexpr std::uint8_t TypeIntermediate = 0x03;
constexpr std::size_t FreeSpace = 0x02;
constexpr std::size_t Owner = 0x04;
constexpr std::size_t Previous = 0x0C;
constexpr std::size_t Next = 0x10;
constexpr std::size_t Tail = 0x14;
constexpr std::size_t PrefixLength = 0x18;
constexpr std::size_t Level = 0x1A;
constexpr std::size_t EndBitmap = 0x1B;
constexpr std::size_t EndBitmapSize = 453;
constexpr std::size_t Entries = 0x1E0;
constexpr std::size_t Capacity = PageSize - Entries;
// An entry's tail: the table row (3-byte big-endian page, 1-byte row), then on intermediate pages the
// 4-byte big-endian child page.
constexpr std::size_t RowReferenceSize = 4;
constexpr std::size_t ChildPointerSize = 4;
} // namespace indexPage

// Usage map row: byte 0 is the kind.
// Inline (0x00):    1 u32 first page covered, then a bitmap (bit b of byte k = page start + 8k + b).
// Reference (0x01): u32 page numbers of bitmap pages (type 0x05); bitmap page j covers
//                   pages j*32736 .. from its byte 4 on.
namespace usageMap {
constexpr std::uint8_t Inline = 0x00;
constexpr std::uint8_t Reference = 0x01;
constexpr std::size_t InlineStart = 1;
constexpr std::size_t InlineBitmap = 5;
constexpr std::size_t BitmapPageHeader = 4;
constexpr std::uint32_t PagesPerBitmapPage = (PageSize - BitmapPageHeader) * 8;
// The global map, in which a set bit means a free page: row 0 of page 1.
constexpr std::uint32_t GlobalMapPage = 1;
constexpr std::uint16_t GlobalMapRow = 0;
} // namespace usageMap

// Jet 4 row (see RowDecoder.h for the whole layout): a u16 column count, then the fixed area; at
// the end the null mask, before it the u16 variable slot count, the slot offsets and the end offset.
namespace row {
constexpr std::size_t ColumnCountSize = 2;
constexpr std::size_t FixedArea = 2; // a fixed column lies at FixedArea + its fixed offset
constexpr std::size_t VarCountSize = 2;
constexpr std::size_t OffsetSize = 2; // each slot offset and the end offset
} // namespace row

// Long value (Memo/OLE) header in a row, 12 bytes.
// OFFSET SIZE MEANING
// 0      4    bits 0-29 length; bits 30-31 kind: 0x80 inline, 0x40 one LVAL row, 0x00 chained LVAL rows
// 4      4    row pointer to the first LVAL row
namespace longValue {
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t Pointer = 4;
constexpr std::uint32_t LengthMask = 0x3FFFFFFF;
constexpr std::uint32_t KindMask = 0xC0000000;
constexpr std::uint32_t KindInline = 0x80000000;
constexpr std::uint32_t KindSingle = 0x40000000;
constexpr std::uint32_t KindChained = 0x00000000;
constexpr std::size_t ChainPointerSize = 4;
} // namespace longValue

// Catalog (MSysObjects), whose TDEF is always on page 2.
// Id: the TDEF page for tables; the fixed ids below for the root, containers and the database object.
// Type: 1 table, 2 database, 3 container. Flags: 0x80000000 system object.
namespace catalog {
constexpr std::uint32_t TdefPage = 2;
constexpr std::int32_t TypeTable = 1;
constexpr std::int32_t TypeDatabase = 2;
constexpr std::int32_t TypeContainer = 3;
constexpr std::uint32_t SystemFlags = 0x80000002;
constexpr std::uint32_t SystemObjectFlag = 0x80000000;
constexpr std::uint32_t IdMask = 0x00FFFFFF;
constexpr std::uint32_t RootId = 0x0F000000;
constexpr std::uint32_t TablesId = 0x0F000001;
constexpr std::uint32_t DatabasesId = 0x0F000002;
constexpr std::uint32_t RelationshipsId = 0x0F000003;
constexpr std::uint32_t DatabaseObjectId = 0x10000000;
} // namespace catalog

} // namespace varzelun::jet::format
