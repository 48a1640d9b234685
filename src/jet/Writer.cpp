// The Jet 4 writer: table layouts, rows, table definitions and the system tables (see Writer.h).
//
// The file is laid out in this order, so that every structure is written after the pages it points
// at exist:
//   1. at construction: page 0 (header), page 1 (global map), pages 2-5 (system TDEFs), page 6 (usage
//      maps); addTable: the table's TDEF page, the place its catalog row refers to; addRow: the row
//      on a data page of its table, memo values on long-value pages of their column;
//   then, in finish(), on a copy that shares the row pages:
//   2. the system tables' rows, then every table's index trees;
//   3. the usage maps of every table, index and memo column;
//   4. the TDEFs, which point at all of the above;
//   5. the global map, once the page count is final, and the header.
#include "jet/Writer.h"

#include "Format.h"
#include "WriterPages.h"
#include "jet/Ascii.h"
#include "jet/WriterText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>

namespace varzelun::jet {

using namespace writer;

namespace {

// Where the writer places the catalog's usage maps and the first user TDEF.
namespace layout {
constexpr std::uint32_t FirstUserTdef = 7;
constexpr std::uint32_t UsageMapPage = 6;
} // namespace layout

constexpr std::size_t MaxRowLength = 4060;
constexpr std::size_t InlineLongValue = 64;
constexpr std::size_t SingleLongValueRow = 4076;
constexpr std::size_t ChainedLongValueData = 4072;
constexpr std::size_t MaxCompressedMemo = 1024;
constexpr std::size_t MaxNameLength = 64;

// A value as the row encoder takes it.
// Text and Memo values are held as the bytes Jet stores (A.11 encoding), Binary values as raw bytes.
using RowValue = std::variant<std::monostate, std::int64_t, std::string, double>;

struct ColumnLayout {
    std::string name;
    ColumnType type{};
    std::uint16_t number = 0;
    std::uint16_t slot = 0;
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::uint16_t maxChars = 0;
    std::uint8_t flags = 0;
    std::uint8_t extendedFlags = 0;
    bool sortOrder = false;
    bool autoNumber = false;
    bool compressible = false;

    bool fixed() const { return (flags & format::column::FixedFlag) != 0; }
    bool longValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct IndexLayout {
    std::string name;
    std::vector<std::uint16_t> columns;
    std::uint8_t flags = 0;
    std::uint8_t kind = 0; // 1 primary key
    std::uint8_t cascade = 0;
};

struct TableLayout {
    std::string name;
    bool system = false;
    std::vector<ColumnLayout> columns;
    std::vector<IndexLayout> indexes;
    std::vector<std::uint16_t> longValueMaps; // columns that get a pair of long-value maps
    std::uint16_t fixedSize = 0;
    std::uint16_t variableCount = 0;
    std::uint32_t tdefPage = 0;
    std::uint32_t lastAutoNumber = 0;
};

std::u16string toUtf16(const std::string& text) {
    auto units = utf8ToUtf16(text);
    if (!units) {
        throw Error("'" + text + "' is not valid UTF-8");
    }
    return *units;
}

// The stored bytes of a text value.
std::string jetText(const std::string& text, bool compressible) {
    const auto bytes = encodeJetText(toUtf16(text), compressible);
    return std::string(bytes.begin(), bytes.end());
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

// Primary codes of the "General" sort order for the characters allowed in table names.
void appendNameCodes(std::string& key, const std::string& name) {
    static constexpr std::uint8_t Digits[10] = {0x36, 0x38, 0x3A, 0x3C, 0x3E, 0x40, 0x42, 0x44, 0x46, 0x48};
    static constexpr std::uint8_t Letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                                 0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                                 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    for (const char c : name) {
        if (c >= '0' && c <= '9') {
            key.push_back(static_cast<char>(Digits[c - '0']));
        } else if (c >= 'a' && c <= 'z') {
            key.push_back(static_cast<char>(Letters[c - 'a']));
        } else if (c >= 'A' && c <= 'Z') {
            key.push_back(static_cast<char>(Letters[c - 'A']));
        } else if (c == ' ') {
            key.push_back('\x07');
        } else {
            key += "\x2B\x03"; // underscore, the only other character table names may hold
        }
    }
}

void checkTableName(const std::string& name) {
    if (name.empty() || name.size() > MaxNameLength || name.front() == ' ') {
        throw Error("Table name " + quoted(name) + " must have 1 to 64 characters and not start with a blank");
    }
    for (const char c : name) {
        const bool allowed =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '_';
        if (!allowed) {
            throw Error("Table name " + quoted(name) + " may hold only letters A-Z, digits, blanks and underscores");
        }
    }
}

void checkObjectName(const std::string& what, const std::string& name) {
    const auto units = utf8ToUtf16(name);
    if (!units || units->empty() || units->size() > MaxNameLength || name.front() == ' ') {
        throw Error(what + " name " + quoted(name) + " must be UTF-8 of 1 to 64 characters, not starting with a blank");
    }
    for (const char16_t unit : *units) {
        if (unit < 0x20 || unit == '.' || unit == '!' || unit == '`' || unit == '[' || unit == ']') {
            throw Error(what + " name " + quoted(name) + " may not hold control characters or . ! ` [ ]");
        }
    }
}

// Assigns column numbers, fixed offsets and variable slots in definition order. Yes/No columns take
// no space in the fixed area (offset 0, length 1).
void layOut(TableLayout& table) {
    std::uint16_t number = 0;
    for (auto& column : table.columns) {
        column.number = number++;
        if (column.fixed()) {
            column.fixedOffset = column.type == ColumnType::Boolean ? 0 : table.fixedSize;
            if (column.type != ColumnType::Boolean) {
                table.fixedSize = static_cast<std::uint16_t>(table.fixedSize + column.length);
            }
        } else {
            column.slot = table.variableCount++;
        }
        if (column.longValue()) {
            table.longValueMaps.push_back(column.number);
        }
    }
}

std::uint16_t fixedLength(ColumnType type) {
    switch (type) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
        return 1;
    case ColumnType::Integer:
        return 2;
    case ColumnType::Long:
        return 4;
    case ColumnType::DateTime:
        return 8;
    default:
        return 0;
    }
}

// A system-table column as the engine defines it.
ColumnLayout systemColumn(const char* name, ColumnType type) {
    ColumnLayout column;
    column.name = name;
    column.type = type;
    column.sortOrder = true;
    column.length = fixedLength(type);
    if (column.length != 0) {
        column.flags = format::column::SystemFlag | format::column::UpdatableFlag | format::column::FixedFlag;
    } else {
        column.flags = format::column::SystemFlag | format::column::UpdatableFlag;
        column.length = (type == ColumnType::Text || type == ColumnType::Binary) ? 510 : 0;
        column.maxChars = 255;
    }
    return column;
}

ColumnLayout securityIdColumn(const char* name) {
    auto column = systemColumn(name, ColumnType::Binary);
    column.flags = format::column::SecurityIdFlag | format::column::SystemFlag | format::column::UpdatableFlag;
    return column;
}

IndexLayout systemIndex(const char* name, std::vector<std::uint16_t> columns, std::uint8_t flags, std::uint8_t kind) {
    return IndexLayout{name, std::move(columns), flags, kind, 0x04};
}

TableLayout systemTable(const char* name, std::vector<ColumnLayout> columns, std::vector<IndexLayout> indexes,
                        std::uint32_t tdefPage) {
    TableLayout table;
    table.name = name;
    table.system = true;
    table.columns = std::move(columns);
    table.indexes = std::move(indexes);
    table.tdefPage = tdefPage;
    layOut(table);
    return table;
}

// The engine's system tables. Laid out in definition order, their columns get the fixed offsets
// and variable slots that the engine gives them.
std::vector<TableLayout> systemTables() {
    using T = ColumnType;
    const std::uint8_t uniqueIndex = format::realIndex::AlwaysFlag | format::realIndex::UniqueFlag;
    std::vector<TableLayout> tables;
    tables.push_back(systemTable(
        "MSysObjects",
        {systemColumn("Id", T::Long), systemColumn("ParentId", T::Long), systemColumn("Name", T::Text),
         systemColumn("Type", T::Integer), systemColumn("DateCreate", T::DateTime),
         systemColumn("DateUpdate", T::DateTime), securityIdColumn("Owner"), systemColumn("Flags", T::Long),
         systemColumn("Database", T::Memo), systemColumn("Connect", T::Memo), systemColumn("ForeignName", T::Text),
         systemColumn("RmtInfoShort", T::Binary), systemColumn("RmtInfoLong", T::Ole), systemColumn("Lv", T::Ole),
         systemColumn("LvProp", T::Ole), systemColumn("LvModule", T::Ole), systemColumn("LvExtra", T::Ole)},
        {systemIndex("ParentIdName", {1, 2}, uniqueIndex, 0), systemIndex("Id", {0}, uniqueIndex, 1)}, 2));
    tables.push_back(systemTable(
        "MSysACEs",
        {systemColumn("ObjectId", T::Long), securityIdColumn("SID"), systemColumn("ACM", T::Long),
         systemColumn("FInheritable", T::Boolean)},
        {systemIndex("ObjectId", {0}, format::realIndex::AlwaysFlag | format::realIndex::RequiredFlag, 0)}, 3));
    auto order = systemColumn("Order", T::Binary);
    tables.push_back(systemTable("MSysQueries",
                                 {systemColumn("ObjectId", T::Long), systemColumn("Attribute", T::Byte), order,
                                  systemColumn("Name1", T::Text), systemColumn("Name2", T::Text),
                                  systemColumn("Expression", T::Memo), systemColumn("Flag", T::Integer),
                                  systemColumn("LvExtra", T::Long)},
                                 {systemIndex("ObjectIdAttribute", {0, 1, 2}, uniqueIndex, 1)}, 4));
    const std::uint8_t ignoreNulls = format::realIndex::AlwaysFlag | format::realIndex::IgnoreNullsFlag;
    tables.push_back(systemTable(
        "MSysRelationships",
        {systemColumn("szRelationship", T::Text), systemColumn("grbit", T::Long), systemColumn("ccolumn", T::Long),
         systemColumn("icolumn", T::Long), systemColumn("szObject", T::Text), systemColumn("szColumn", T::Text),
         systemColumn("szReferencedObject", T::Text), systemColumn("szReferencedColumn", T::Text)},
        {systemIndex("szRelationship", {0}, ignoreNulls, 0), systemIndex("szObject", {4}, ignoreNulls, 0),
         systemIndex("szReferencedObject", {6}, ignoreNulls, 0)},
        5));
    return tables;
}

std::string binary(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Index key of one row (ascending columns): per column a flag byte 0x7F, or 0x00 for null, then
// the value: integers big-endian with the sign bit inverted, text as General sort-order codes + 01 00.
std::string indexKey(const TableLayout& table, const IndexLayout& index, const std::vector<RowValue>& row) {
    std::string key;
    for (const auto columnNumber : index.columns) {
        const auto& column = table.columns[columnNumber];
        const auto& value = row[columnNumber];
        if (std::holds_alternative<std::monostate>(value)) {
            key.push_back('\x00');
            continue;
        }
        key.push_back('\x7F');
        if (column.type == ColumnType::Text) {
            // Names in system tables are stored as UCS-2 and hold only ASCII characters.
            const auto& stored = std::get<std::string>(value);
            std::string name;
            for (std::size_t i = 0; i < stored.size(); i += 2) {
                name.push_back(stored[i]);
            }
            appendNameCodes(key, name);
            key.push_back(0x01);
            key.push_back('\x00');
            continue;
        }
        const auto integer = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
        const auto size = column.length;
        const std::uint64_t flipped = integer ^ (column.type == ColumnType::Byte ? 0 : 1ull << (8 * size - 1));
        for (int i = size - 1; i >= 0; --i) {
            key.push_back(static_cast<char>(flipped >> (8 * i)));
        }
    }
    return key;
}

// Writes long values of one memo column on its own long-value pages.
class LongValueWriter {
public:
    explicit LongValueWriter(PageImage& image) : m_image(image), m_placer(image, format::page::LvalOwner) {}

    // Returns the 12-byte header for a value kept on long-value pages.
    std::vector<std::uint8_t> store(std::string_view data) {
        ByteWriter header;
        if (data.size() <= SingleLongValueRow) {
            header.u32(static_cast<std::uint32_t>(data.size()) | 0x40000000u);
            header.u32(m_placer.place({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
            header.u32(0);
            return header.bytes;
        }
        std::uint32_t first = 0;
        std::uint32_t previous = 0;
        for (std::size_t at = 0; at < data.size(); at += ChainedLongValueData) {
            const auto length = std::min(ChainedLongValueData, data.size() - at);
            std::vector<std::uint8_t> row(4 + length, 0);
            std::memcpy(row.data() + 4, data.data() + at, length);
            const auto pointer = m_placer.place(row);
            if (previous == 0) {
                first = pointer;
            } else {
                put32(rowStart(previous), pointer);
            }
            previous = pointer;
        }
        header.u32(static_cast<std::uint32_t>(data.size()));
        header.u32(first);
        header.u32(0);
        return header.bytes;
    }

    const RowPlacer& placer() const { return m_placer; }

private:
    std::uint8_t* rowStart(std::uint32_t pointer) {
        std::uint8_t* page = m_image.page(pointer >> 8);
        const std::uint8_t* entry = page + format::page::RowOffsets + 2 * (pointer & 0xFF);
        return page + ((entry[0] | (entry[1] << 8)) & 0x1FFF);
    }

    PageImage& m_image;
    RowPlacer m_placer;
};

// Row layout (Jet 4), offsets from the row's first byte:
//
// PART            SIZE      MEANING
// column count    2         N: number of null-mask bits
// fixed area      F         fixed columns at 2 + fixed offset
// variable data             values of the variable columns, in slot order
// end of data     2         offset of the first byte after the variable data
// slot offsets    2 x V     start of each slot, last slot first
// slot count      2         V
// null mask       ceil(N/8) bit set = value present (Yes/No: the value itself)
//
// Without variable columns the row is only column count, fixed area and null mask.
class RowEncoder {
public:
    explicit RowEncoder(const TableLayout& table) : m_table(table), m_slotColumns(table.variableCount) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (!table.columns[i].fixed()) {
                m_slotColumns[table.columns[i].slot] = i;
            }
        }
    }

    // Encodes `row`; long values that do not stay in the row go to `longValues` (one per memo column,
    // in the order of the table's long-value maps). The result is valid until the next call.
    std::span<const std::uint8_t> encode(const std::vector<RowValue>& row, std::vector<LongValueWriter>& longValues) {
        const auto& columns = m_table.columns;
        const std::size_t maskSize = (columns.size() + 7) / 8;
        const bool variable = m_table.variableCount > 0;
        // 1. The row's length with every memo value outside the row.
        std::size_t length =
            2 + m_table.fixedSize + maskSize + (variable ? 4 + 2 * std::size_t{m_table.variableCount} : 0);
        for (const auto column : m_slotColumns) {
            if (const auto* bytes = std::get_if<std::string>(&row[column])) {
                length += columns[column].longValue() ? 12 : bytes->size();
            }
        }
        // 2. Memo values: inline while small and the row still fits, else on long-value pages.
        m_inline.assign(columns.size(), false);
        for (std::size_t i = 0; i < m_table.longValueMaps.size(); ++i) {
            const auto number = m_table.longValueMaps[i];
            const auto* data = std::get_if<std::string>(&row[number]);
            if (data == nullptr) {
                continue;
            }
            if (data->size() <= InlineLongValue && length + data->size() <= MaxRowLength) {
                m_inline[number] = true;
                length += data->size();
            } else {
                m_headers[number] = longValues[i].store(*data);
            }
        }
        if (length > MaxRowLength) {
            throw Error("A row of table " + quoted(m_table.name) + " needs " + std::to_string(length) +
                        " bytes; Jet 4 rows hold at most " + std::to_string(MaxRowLength));
        }
        // 3. Column count, fixed area, variable data, end of data, slot offsets (last first), slot count, mask.
        m_out.assign(length, 0);
        std::uint8_t* out = m_out.data();
        std::uint8_t* mask = out + length - maskSize;
        put16(out, static_cast<unsigned>(columns.size()));
        for (const auto& column : columns) {
            const auto& value = row[column.number];
            if (std::holds_alternative<std::monostate>(value)) {
                continue;
            }
            const bool present = column.type != ColumnType::Boolean || std::get<std::int64_t>(value) != 0;
            if (present) {
                mask[column.number / 8] |= static_cast<std::uint8_t>(1u << (column.number % 8));
            }
            if (!column.fixed() || column.type == ColumnType::Boolean) {
                continue;
            }
            std::uint8_t* at = out + 2 + column.fixedOffset;
            if (column.type == ColumnType::DateTime) {
                putDouble(at, std::get<double>(value));
            } else {
                const auto integer = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
                for (std::size_t i = 0; i < column.length; ++i) {
                    at[i] = static_cast<std::uint8_t>(integer >> (8 * i));
                }
            }
        }
        if (!variable) {
            return m_out;
        }
        std::size_t at = 2 + std::size_t{m_table.fixedSize};
        std::uint8_t* offsets = mask - 2; // slot count, then offsets downward
        put16(offsets, m_table.variableCount);
        for (std::size_t slot = 0; slot < m_slotColumns.size(); ++slot) {
            const auto number = m_slotColumns[slot];
            put16(offsets - 2 * (slot + 1), static_cast<unsigned>(at));
            const auto* bytes = std::get_if<std::string>(&row[number]);
            if (bytes == nullptr) {
                continue;
            }
            if (!columns[number].longValue()) {
                std::memcpy(out + at, bytes->data(), bytes->size());
                at += bytes->size();
            } else if (m_inline[number]) {
                put32(out + at, static_cast<std::uint32_t>(bytes->size()) | 0x80000000u);
                std::memcpy(out + at + 12, bytes->data(), bytes->size());
                at += 12 + bytes->size();
            } else {
                std::memcpy(out + at, m_headers[number].data(), 12);
                at += 12;
            }
        }
        put16(offsets - 2 * (m_slotColumns.size() + 1), static_cast<unsigned>(at));
        return m_out;
    }

private:
    const TableLayout& m_table;
    std::vector<std::size_t> m_slotColumns; // column index of each variable slot
    std::vector<bool> m_inline;
    std::map<std::size_t, std::vector<std::uint8_t>> m_headers; // long-value headers by column
    std::vector<std::uint8_t> m_out;
};

// A table's rows as they are placed: data pages, long-value pages per memo column, index entries.
class TablePlacement {
public:
    TablePlacement(PageImage& image, const TableLayout& table)
        : m_table(table), m_rows(image, table.tdefPage), m_encoder(table), m_entries(table.indexes.size()) {
        m_longValues.reserve(table.longValueMaps.size());
        for (std::size_t i = 0; i < table.longValueMaps.size(); ++i) {
            m_longValues.emplace_back(image);
        }
    }

    // Throws, placing nothing, for a key that a unique index already holds or a row that is too long.
    void place(const std::vector<RowValue>& row) {
        m_keys.resize(m_table.indexes.size());
        for (std::size_t i = 0; i < m_table.indexes.size(); ++i) {
            m_keys[i] = indexKey(m_table, m_table.indexes[i], row);
            const bool null = m_keys[i].size() == 1 && m_keys[i].front() == '\0';
            if ((m_table.indexes[i].flags & format::realIndex::UniqueFlag) != 0 && !null && taken(i, m_keys[i])) {
                const auto column = m_table.indexes[i].columns.front();
                throw Error("The value " + std::to_string(std::get<std::int64_t>(row[column])) + " of column " +
                            quoted(m_table.columns[column].name) + " of table " + quoted(m_table.name) +
                            " is already taken");
            }
        }
        const auto pointer = m_rows.place(m_encoder.encode(row, m_longValues));
        for (std::size_t i = 0; i < m_table.indexes.size(); ++i) {
            if (!m_seen.empty() && !m_seen[i].empty()) {
                m_seen[i].insert(m_keys[i]);
            }
            m_entries[i].push_back({std::move(m_keys[i]), pointer >> 8, static_cast<std::uint8_t>(pointer & 0xFF)});
        }
        ++m_rowCount;
    }

    std::size_t rowCount() const { return m_rowCount; }
    const RowPlacer& rows() const { return m_rows; }
    const std::vector<LongValueWriter>& longValues() const { return m_longValues; }
    const std::vector<std::vector<IndexEntry>>& entries() const { return m_entries; }

private:
    const TableLayout& m_table;
    RowPlacer m_rows;
    RowEncoder m_encoder;
    std::vector<LongValueWriter> m_longValues;
    // Whether a unique index holds `key`. Keys that only grow (AutoNumbers) need no look-up; the
    // first key out of order builds a set of the keys so far.
    bool taken(std::size_t index, const std::string& key) {
        const auto& entries = m_entries[index];
        if (entries.empty() || ((m_seen.empty() || m_seen[index].empty()) && entries.back().key < key)) {
            return false;
        }
        m_seen.resize(m_entries.size());
        if (m_seen[index].empty()) {
            for (const auto& entry : entries) {
                m_seen[index].insert(entry.key);
            }
        }
        return m_seen[index].count(key) != 0;
    }

    std::vector<std::vector<IndexEntry>> m_entries;
    std::vector<std::string> m_keys;
    std::vector<std::unordered_set<std::string>> m_seen;
    std::size_t m_rowCount = 0;
};

// Builds the TDEF of `table` and writes it to its page (and continuation pages when longer).
void writeTdef(PageImage& image, const TableLayout& table, std::size_t rowCount, std::uint32_t ownedMap,
               std::uint32_t freeMap, const std::vector<std::uint32_t>& indexMaps,
               const std::vector<std::uint32_t>& indexRoots, const std::vector<std::size_t>& distinctKeys,
               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& longValueMaps) {
    ByteWriter d;
    d.zeros(format::tdef::VariablePart);
    d.bytes[format::page::Type] = format::page::TypeTdef;
    d.bytes[1] = 0x01;
    d.set32(format::tdef::Marker, format::tdef::MarkerValue);
    d.set32(format::tdef::RowCount, static_cast<std::uint32_t>(rowCount));
    d.set32(format::tdef::AutoNumber, table.lastAutoNumber);
    d.bytes[format::tdef::AutoNumberEnabled] = 1;
    d.bytes[format::tdef::TableType] = table.system ? format::tdef::SystemTable : format::tdef::UserTable;
    d.set16(format::tdef::MaxColumns, static_cast<unsigned>(table.columns.size()));
    d.set16(format::tdef::VarColumns, table.variableCount);
    d.set16(format::tdef::ColumnCount, static_cast<unsigned>(table.columns.size()));
    d.set32(format::tdef::LogicalIndexCount, static_cast<std::uint32_t>(table.indexes.size()));
    d.set32(format::tdef::RealIndexCount, static_cast<std::uint32_t>(table.indexes.size()));
    d.set32(format::tdef::OwnedPages, ownedMap);
    d.set32(format::tdef::FreeSpacePages, freeMap);

    for (const auto count : distinctKeys) {
        d.u32(0);
        d.u32(static_cast<std::uint32_t>(count));
        d.u32(0);
    }
    // Column record:
    // OFFSET SIZE MEANING
    //      0    1 type
    //      1    4 1625
    //      5    2 column number
    //      7    2 variable slot
    //      9    2 column number (user tables), 0 (system tables)
    //     11    4 Text/Memo (all columns of system tables): sort order 09 04 00 00
    //     15    1 flags
    //     16    1 extended flags
    //     17    4 zero
    //     21    2 fixed offset
    //     23    2 length in bytes
    for (const auto& column : table.columns) {
        d.u8(static_cast<unsigned>(column.type));
        d.u32(format::tdef::MarkerValue);
        d.u16(column.number);
        d.u16(column.slot);
        d.u16(table.system ? 0 : column.number);
        d.u32(column.sortOrder ? 0x0409 : 0);
        d.u8(column.flags);
        d.u8(column.extendedFlags);
        d.u32(0);
        d.u16(column.fixedOffset);
        d.u16(column.length);
    }
    const auto writeName = [&d](const std::string& name) {
        const auto units = toUtf16(name);
        d.u16(static_cast<unsigned>(2 * units.size()));
        for (const auto unit : units) {
            d.u16(unit);
        }
    };
    for (const auto& column : table.columns) {
        writeName(column.name);
    }
    // Real index definition:
    // OFFSET SIZE MEANING
    //      0    4 1923
    //      4   30 10 x (column number, 0x01 ascending); unused: FFFF 00
    //     34    4 row pointer to the index's usage map
    //     38    4 root page
    //     42    4 zero
    //     46    1 flags
    //     47    5 zero
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const auto& index = table.indexes[i];
        d.u32(format::realIndex::MarkerValue);
        for (std::size_t slot = 0; slot < format::realIndex::ColumnSlots; ++slot) {
            d.u16(slot < index.columns.size() ? index.columns[slot] : format::realIndex::UnusedSlot);
            d.u8(slot < index.columns.size() ? 0x01 : 0x00);
        }
        d.u32(indexMaps[i]);
        d.u32(indexRoots[i]);
        d.u32(0);
        d.u8(index.flags);
        d.zeros(5);
    }
    // Logical index definition:
    // OFFSET SIZE MEANING
    //      0    4 1625
    //      4    4 logical index number
    //      8    4 real index number
    //     12    1 related table type (0)
    //     13    4 related index (-1: none)
    //     17    4 related table (0)
    //     21    1 cascade updates
    //     22    1 cascade deletes
    //     23    1 kind: 0x01 primary key
    //     24    4 zero
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const auto& index = table.indexes[i];
        d.u32(format::tdef::MarkerValue);
        d.u32(static_cast<std::uint32_t>(i));
        d.u32(static_cast<std::uint32_t>(i));
        d.u8(0);
        d.u32(0xFFFFFFFF);
        d.u32(0);
        d.u8(index.cascade);
        d.u8(index.cascade);
        d.u8(index.kind);
        d.u32(0);
    }
    for (const auto& index : table.indexes) {
        writeName(index.name);
    }
    for (std::size_t i = 0; i < table.longValueMaps.size(); ++i) {
        d.u16(table.longValueMaps[i]);
        d.u32(longValueMaps[i].first);
        d.u32(longValueMaps[i].second);
    }
    d.u16(0xFFFF);
    d.set32(format::tdef::Length, static_cast<std::uint32_t>(d.bytes.size()));

    // First page: the buffer's first 4096 bytes; continuation pages: an 8-byte header and 4088 more.
    std::uint32_t page = table.tdefPage;
    std::size_t at = 0;
    while (true) {
        std::uint8_t* target = image.page(page);
        const std::size_t headerBytes = at == 0 ? 0 : format::tdef::ContinuationHeader;
        const std::size_t take = std::min(PageSize - headerBytes, d.bytes.size() - at);
        std::memcpy(target + headerBytes, d.bytes.data() + at, take);
        target[0] = 0x02;
        target[1] = 0x01;
        const std::size_t used = headerBytes + take;
        put16(target + format::tdef::FreeSpace,
              static_cast<unsigned>(used + format::tdef::ContinuationHeader >= PageSize
                                        ? 0
                                        : PageSize - used - format::tdef::ContinuationHeader));
        at += take;
        if (at >= d.bytes.size()) {
            put32(target + format::tdef::NextPage, 0);
            return;
        }
        const auto next = image.allocate();
        target = image.page(page);
        put32(target + format::tdef::NextPage, next);
        page = next;
    }
}

double currentAccessDate() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // Days from 1899-12-30 to 1970-01-01 are 25569; the local broken-down time gives the wall clock.
    const auto days = std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                            std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                            std::chrono::day(static_cast<unsigned>(local.tm_mday)));
    const double dayNumber = static_cast<double>(days.time_since_epoch().count()) + 25569.0;
    return dayNumber + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

} // namespace

// A user table and its rows so far.
struct UserTable {
    TableLayout layout;
    std::unique_ptr<TablePlacement> placement;
};

// User tables' rows go onto pages as they are added; image() completes a copy of those pages with
// the system tables, indexes, usage maps and table definitions.
struct DatabaseWriter::Impl {
    Impl() {
        for (std::uint32_t page = 0; page < layout::FirstUserTdef; ++page) {
            pages.allocate();
        }
    }
    PageImage pages;
    std::vector<std::unique_ptr<UserTable>> tables;
    std::vector<RowValue> row; // reused while adding rows
    std::u16string units;      // reused while converting text
    double creationDate = currentAccessDate();
};

DatabaseWriter::DatabaseWriter() : m_impl(std::make_unique<Impl>()) {}
DatabaseWriter::~DatabaseWriter() = default;
DatabaseWriter::DatabaseWriter(DatabaseWriter&&) noexcept = default;
DatabaseWriter& DatabaseWriter::operator=(DatabaseWriter&&) noexcept = default;

void DatabaseWriter::setCreationTime(double accessDate) {
    m_impl->creationDate = accessDate;
}

std::size_t DatabaseWriter::rowCount(std::size_t table) const {
    return m_impl->tables.at(table)->placement->rowCount();
}

std::size_t DatabaseWriter::addTable(TablePlan plan) {
    checkTableName(plan.name);
    const auto lowered = lowerAscii(plan.name);
    for (const auto& system : {"msysobjects", "msysaces", "msysqueries", "msysrelationships"}) {
        if (lowered == system) {
            throw Error("Table name " + quoted(plan.name) + " is taken by a system table");
        }
    }
    for (const auto& table : m_impl->tables) {
        if (lowerAscii(table->layout.name) == lowered) {
            throw Error("Table " + quoted(plan.name) + " is defined twice");
        }
    }
    if (plan.columns.empty() || plan.columns.size() > 255) {
        throw Error("Table " + quoted(plan.name) + " must have 1 to 255 columns");
    }
    TableLayout table;
    table.name = plan.name;
    std::set<std::string> names;
    for (const auto& plannedColumn : plan.columns) {
        checkObjectName("Column", plannedColumn.name);
        if (!names.insert(lowerAscii(plannedColumn.name)).second) {
            throw Error("Column " + quoted(plannedColumn.name) + " of table " + quoted(plan.name) +
                        " is defined twice");
        }
        ColumnLayout column;
        column.name = plannedColumn.name;
        column.type = plannedColumn.type;
        switch (plannedColumn.type) {
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
            column.length = fixedLength(plannedColumn.type);
            column.flags = format::column::UpdatableFlag | format::column::FixedFlag;
            if (plannedColumn.autoNumber) {
                if (plannedColumn.type != ColumnType::Long) {
                    throw Error("Column " + quoted(plannedColumn.name) + ": only Long columns can be AutoNumber");
                }
                column.autoNumber = true;
                column.flags |= format::column::AutoNumberFlag;
            }
            break;
        case ColumnType::Text:
            if (plannedColumn.maxLength < 1 || plannedColumn.maxLength > 255) {
                throw Error("Column " + quoted(plannedColumn.name) + ": Text columns hold 1 to 255 characters");
            }
            column.maxChars = plannedColumn.maxLength;
            column.length = static_cast<std::uint16_t>(2 * plannedColumn.maxLength);
            [[fallthrough]];
        case ColumnType::Memo:
            column.flags = format::column::UpdatableFlag;
            column.sortOrder = true;
            column.compressible = plannedColumn.compressible;
            column.extendedFlags = plannedColumn.compressible ? format::column::CompressedUnicodeFlag : 0;
            break;
        default:
            throw Error("Column " + quoted(plannedColumn.name) + ": the writer supports Byte, Integer, Long, Text " +
                        "and Memo columns, not " + std::string(typeName(plannedColumn.type)));
        }
        table.columns.push_back(std::move(column));
    }
    layOut(table);
    bool hasPrimaryKey = false;
    for (const auto& plannedIndex : plan.indexes) {
        checkObjectName("Index", plannedIndex.name);
        const auto found = std::find_if(table.columns.begin(), table.columns.end(), [&](const ColumnLayout& column) {
            return lowerAscii(column.name) == lowerAscii(plannedIndex.column);
        });
        if (found == table.columns.end() || !found->fixed()) {
            throw Error("Index " + quoted(plannedIndex.name) + " of table " + quoted(plan.name) +
                        " must name a Byte, Integer or Long column of the table");
        }
        if (plannedIndex.primaryKey && std::exchange(hasPrimaryKey, true)) {
            throw Error("Table " + quoted(plan.name) + " has more than one primary key");
        }
        for (const auto& other : table.indexes) {
            if (lowerAscii(other.name) == lowerAscii(plannedIndex.name)) {
                throw Error("Index " + quoted(plannedIndex.name) + " of table " + quoted(plan.name) +
                            " is defined twice");
            }
        }
        IndexLayout index;
        index.name = plannedIndex.name;
        index.columns = {found->number};
        index.kind = plannedIndex.primaryKey ? 1 : 0;
        index.flags = format::realIndex::AlwaysFlag;
        if (plannedIndex.primaryKey) {
            index.flags |= format::realIndex::UniqueFlag | format::realIndex::RequiredFlag;
        } else if (plannedIndex.unique) {
            index.flags |= format::realIndex::UniqueFlag;
        }
        table.indexes.push_back(std::move(index));
    }
    // Checks passed: the table takes its TDEF page now, its rows go onto pages as they come.
    table.tdefPage = m_impl->pages.allocate();
    auto user = std::make_unique<UserTable>();
    user->layout = std::move(table);
    user->placement = std::make_unique<TablePlacement>(m_impl->pages, user->layout);
    m_impl->tables.push_back(std::move(user));
    return m_impl->tables.size() - 1;
}

void DatabaseWriter::addRow(std::size_t tableNumber, std::vector<Cell> cells) {
    auto& table = m_impl->tables.at(tableNumber)->layout;
    if (cells.size() != table.columns.size()) {
        throw Error("A row of table " + quoted(table.name) + " needs " + std::to_string(table.columns.size()) +
                    " values, not " + std::to_string(cells.size()));
    }
    std::vector<RowValue>& row = m_impl->row;
    row.assign(cells.size(), RowValue{});
    std::u16string& units = m_impl->units;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& column = table.columns[i];
        auto& cell = cells[i].value;
        const auto where = [&] { return "column " + quoted(column.name) + " of table " + quoted(table.name); };
        if (std::holds_alternative<std::monostate>(cell)) {
            if (column.autoNumber) {
                row[i] = std::int64_t{table.lastAutoNumber} + 1;
            }
            continue;
        }
        if (column.fixed()) {
            if (!std::holds_alternative<std::int64_t>(cell)) {
                throw Error("The value for " + where() + " must be an integer");
            }
            const auto value = std::get<std::int64_t>(cell);
            const auto range = integerRange(column.type).value(); // the writer's fixed columns are integers
            if (value < range.low || value > range.high || (column.autoNumber && value < 1)) {
                throw Error("The value " + std::to_string(value) + " for " + where() + " is out of range");
            }
            row[i] = value;
            continue;
        }
        if (!std::holds_alternative<std::string>(cell)) {
            throw Error("The value for " + where() + " must be text");
        }
        if (!utf8ToUtf16(std::get<std::string>(cell), units)) {
            throw Error("The value for " + where() + " is not valid UTF-8");
        }
        if (column.type == ColumnType::Text && units.size() > column.maxChars) {
            throw Error("The value for " + where() + " is longer than " + std::to_string(column.maxChars) +
                        " characters");
        }
        if (units.size() > 0x3FFFFFFF / 2) {
            throw Error("The value for " + where() + " is too long");
        }
        const bool compress =
            column.compressible && (column.type == ColumnType::Text || units.size() <= MaxCompressedMemo);
        auto& stored = std::get<std::string>(cell);
        encodeJetText(units, compress, stored);
        row[i] = std::move(stored);
    }
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const auto& index = table.indexes[i];
        if ((index.flags & format::realIndex::UniqueFlag) == 0) {
            continue;
        }
        const auto& value = row[index.columns.front()];
        const auto& column = table.columns[index.columns.front()];
        if (std::holds_alternative<std::monostate>(value)) {
            if (index.kind == 1) {
                throw Error("The primary key " + quoted(column.name) + " of table " + quoted(table.name) +
                            " needs a value");
            }
            continue;
        }
    }
    m_impl->tables[tableNumber]->placement->place(row);
    for (const auto& column : table.columns) {
        if (column.autoNumber) {
            if (const auto* value = std::get_if<std::int64_t>(&row[column.number])) {
                table.lastAutoNumber = std::max(table.lastAutoNumber, static_cast<std::uint32_t>(*value));
            }
        }
    }
}

class DatabaseWriter::Finished {
public:
    PageImage pages;
};

DatabaseWriter::Finished DatabaseWriter::finish() const {
    const auto& userTables = m_impl->tables;
    const double created = m_impl->creationDate;

    // 1. The pages so far: fixed pages, user TDEF pages (empty yet), user rows and long values. The
    // copy shares the rows' pages and owns those that change below.
    std::vector<std::uint32_t> changed;
    for (std::uint32_t page = 0; page < layout::FirstUserTdef; ++page) {
        changed.push_back(page);
    }
    for (const auto& table : userTables) {
        changed.push_back(table->layout.tdefPage);
    }
    PageImage image = PageImage::copyForWriting(m_impl->pages, changed);

    std::vector<TableLayout> system = systemTables();
    // Catalog rows: Id, ParentId, Name, Type, DateCreate, DateUpdate, Owner, Flags, then nine nulls.
    const auto ownerSystem = binary({0x65, 0x89});
    const auto ownerDatabase = binary({0x64, 0x8B});
    const auto catalogRow = [&](std::uint32_t id, std::uint32_t parent, const std::string& name, std::int64_t type,
                                const std::string& owner, std::int64_t flags) {
        std::vector<RowValue> row(17);
        row[0] = std::int64_t{static_cast<std::int32_t>(id)};
        row[1] = std::int64_t{static_cast<std::int32_t>(parent)};
        row[2] = jetText(name, false);
        row[3] = type;
        row[4] = created;
        row[5] = created;
        row[6] = owner;
        row[7] = std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(flags))};
        return row;
    };
    std::vector<std::vector<RowValue>> objects;
    objects.push_back(catalogRow(format::catalog::TablesId, format::catalog::RootId, "Tables",
                                 format::catalog::TypeContainer, ownerSystem, format::catalog::SystemObjectFlag));
    objects.push_back(catalogRow(format::catalog::DatabasesId, format::catalog::RootId, "Databases",
                                 format::catalog::TypeContainer, ownerSystem, format::catalog::SystemObjectFlag));
    objects.push_back(catalogRow(format::catalog::RelationshipsId, format::catalog::RootId, "Relationships",
                                 format::catalog::TypeContainer, ownerSystem, format::catalog::SystemObjectFlag));
    objects.push_back(catalogRow(format::catalog::DatabaseObjectId, format::catalog::DatabasesId, "MSysDb",
                                 format::catalog::TypeDatabase, ownerDatabase, format::catalog::SystemObjectFlag));
    for (std::uint32_t i = 0; i < 4; ++i) {
        objects.push_back(catalogRow(2 + i, format::catalog::TablesId, system[i].name, format::catalog::TypeTable,
                                     ownerSystem, format::catalog::SystemObjectFlag));
    }
    for (const auto& table : userTables) {
        objects.push_back(catalogRow(table->layout.tdefPage, format::catalog::TablesId, table->layout.name,
                                     format::catalog::TypeTable, ownerDatabase, 0));
    }

    // Permission rows: ObjectId, SID, ACM, FInheritable, as the engine writes them for its own objects,
    // and for each user table one row per SID that holds rights on the Tables container.
    struct Ace {
        std::uint32_t object;
        std::string sid;
        std::uint32_t rights;
        bool inheritable;
    };
    const auto admins = binary({0x64, 0x8B});
    const auto users = binary({0x65, 0x8B});
    const auto creator = binary({0x65, 0x8E});
    std::vector<Ace> aces = {
        {2, admins, 0x00060000, false},
        {3, admins, 0x00060000, false},
        {4, admins, 0x00060000, false},
        {5, admins, 0x000E0000, false},
        {format::catalog::TablesId, creator, 0x000F00FE, true},
        {format::catalog::RelationshipsId, creator, 0x000F00FE, true},
        {format::catalog::TablesId, admins, 0x00060001, false},
        {format::catalog::RelationshipsId, admins, 0x00060001, false},
        {format::catalog::DatabasesId, admins, 0x00060000, false},
        {format::catalog::DatabaseObjectId, admins, 0x0006000E, false},
        {format::catalog::DatabaseObjectId, users, 0x0000000E, false},
        {2, users, 0x00000014, false},
        {4, users, 0x00000014, false},
        {5, users, 0x00000014, false},
        {format::catalog::TablesId, users, 0x000FFEFF, true},
        {format::catalog::RelationshipsId, users, 0x000FFFFF, true},
    };
    for (const auto& table : userTables) {
        for (const auto& sid : {creator, admins, users}) {
            aces.push_back({table->layout.tdefPage, sid, 0x000FFFFF, false});
        }
    }

    // 2. System rows on their pages; then the index trees of every table.
    std::vector<std::unique_ptr<TablePlacement>> systemPlacements;
    for (const auto& table : system) {
        systemPlacements.push_back(std::make_unique<TablePlacement>(image, table));
    }
    for (const auto& row : objects) {
        systemPlacements[0]->place(row);
    }
    for (const auto& ace : aces) {
        systemPlacements[1]->place({std::int64_t{static_cast<std::int32_t>(ace.object)}, ace.sid,
                                    std::int64_t{static_cast<std::int32_t>(ace.rights)},
                                    std::int64_t{ace.inheritable ? 1 : 0}});
    }
    std::vector<std::pair<const TableLayout*, const TablePlacement*>> tables;
    for (std::size_t i = 0; i < system.size(); ++i) {
        tables.emplace_back(&system[i], systemPlacements[i].get());
    }
    for (const auto& table : userTables) {
        tables.emplace_back(&table->layout, table->placement.get());
    }

    struct Placed {
        std::vector<std::vector<std::uint32_t>> indexPages;
        std::vector<std::uint32_t> indexRoots;
        std::vector<std::size_t> distinctKeys;
    };
    std::vector<Placed> placed(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& [table, placement] = tables[t];
        auto& result = placed[t];
        for (auto entries : placement->entries()) {
            std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
                return std::tie(a.key, a.page, a.row) < std::tie(b.key, b.page, b.row);
            });
            std::size_t distinct = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (i == 0 || entries[i].key != entries[i - 1].key) {
                    ++distinct;
                }
            }
            result.distinctKeys.push_back(distinct);
            result.indexPages.emplace_back();
            result.indexRoots.push_back(writeIndex(image, table->tdefPage, entries, result.indexPages.back()));
        }
    }

    // 3. Usage maps, 4. table definitions.
    UsageMapPlacer maps(image, layout::UsageMapPage);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& [table, placement] = tables[t];
        auto& result = placed[t];
        const auto owned = maps.place(placement->rows().pages());
        const auto free = maps.place(placement->rows().pagesWithFreeSpace());
        std::vector<std::uint32_t> indexMaps;
        for (const auto& pages : result.indexPages) {
            indexMaps.push_back(maps.place(pages));
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> longValueMaps;
        for (const auto& longValue : placement->longValues()) {
            const auto ownedMap = maps.place(longValue.placer().pages());
            longValueMaps.emplace_back(ownedMap, maps.place(longValue.placer().pagesWithFreeSpace()));
        }
        writeTdef(image, *table, placement->rowCount(), owned, free, indexMaps, result.indexRoots, result.distinctKeys,
                  longValueMaps);
    }

    // 5. Global map (row 0: free pages; row 1: a second, empty map of the same kind) and header.
    const auto pageCount = image.pageCount();
    const auto global = globalMapRow(pageCount);
    const std::vector<std::uint8_t> second = usageMapRow(image, {});
    std::uint8_t* pageOne = image.page(1);
    initDataPage(pageOne, 1);
    if (!fits(pageOne, global.size() + second.size() + 2)) {
        throw Error("The database is too large for this writer (" + std::to_string(pageCount) + " pages)");
    }
    appendRow(pageOne, global);
    appendRow(pageOne, second);
    writeHeaderPage(image.page(0), created);
    return Finished{std::move(image)};
}

std::vector<std::uint8_t> DatabaseWriter::image() const {
    return finish().pages.bytes();
}

void DatabaseWriter::save(const std::string& path, SaveMode mode) const {
    const auto finished = finish();
    writeFileAtomically(path, finished.pages.pieces(), mode);
}

} // namespace varzelun::jet
