// Reading a table definition (TDEF): the chain of TDEF pages is joined into one buffer (the first
// page whole, continuation pages from byte 8), then parsed with every read checked against it.
// Offsets are in Format.h (namespaces tdef, column, realIndex, logicalIndex).
#include "DatabaseImpl.h"
#include "Text.h"

#include <algorithm>

namespace varzelun::jet {

namespace {

// Holds the joined bytes and sends each read through at(), so an offset worked out from the file's
// own counts ends in bad() and not in a read past the buffer. It keeps only a reference to the
// database, which must outlive it.
class DefinitionReader {
public:
    DefinitionReader(const Database::Impl& db, std::vector<std::uint8_t> bytes, std::string tableName)
        : m_db(db), m_bytes(std::move(bytes)), m_tableName(std::move(tableName)) {}

    [[noreturn]] void bad(const std::string& what) const {
        m_db.bad("the definition of table '" + m_tableName + "' " + what);
    }
    // Tests the size against what is left after the offset, since offset + size could wrap around.
    // With 4096 bytes, offset 4094 and size 4, only 2 bytes are left and bad() throws.
    const std::uint8_t* at(std::size_t offset, std::size_t size) const {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
            bad("is cut short");
        }
        return m_bytes.data() + offset;
    }
    std::uint8_t u8(std::size_t offset) const { return *at(offset, 1); }
    std::uint16_t u16(std::size_t offset) const { return format::u16(at(offset, 2)); }
    std::uint32_t u32(std::size_t offset) const { return format::u32(at(offset, 4)); }
    // A name: u16 byte length, then UCS-2LE.
    std::string name(std::size_t& offset) const {
        // Moves the caller's offset past the name, so names must be read in the order they are
        // stored. A length of 8 moves it by 10; a length of 0 still moves it by 2.
        const std::size_t length = u16(offset);
        std::string text;
        appendUcs2Text(at(offset + 2, length), length, text);
        offset += 2 + length;
        return text;
    }

private:
    const Database::Impl& m_db;
    std::vector<std::uint8_t> m_bytes;
    std::string m_tableName;
};

} // namespace

// Follows the next-page numbers until one is 0. A tdefPage of 0 gives an empty buffer, which the
// parser's first read then reports as cut short.
std::vector<std::uint8_t> readTableDefinitionBytes(const Database::Impl& db, std::uint32_t tdefPage,
                                                   const std::string& tableName) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> visited;
    Page page;
    std::uint32_t number = tdefPage;
    while (number != 0) {
        // Checked before the page is read, so a chain that points back at itself throws here and
        // does not go on growing the buffer.
        if (std::find(visited.begin(), visited.end(), number) != visited.end()) {
            db.bad("the definition of table '" + tableName + "' has a page chain that loops");
        }
        if (visited.size() == format::tdef::MaxPages) {
            db.bad("the definition of table '" + tableName + "' spans too many pages");
        }
        visited.push_back(number);
        db.readPage(number, page);
        if (page[format::page::Type] != format::page::TypeTdef) {
            db.bad("the definition of table '" + tableName + "' names page " + std::to_string(number) +
                   ", which is not a table definition page");
        }
        // Only the first page finds the buffer empty. Dropping the header of the later ones lets
        // an entry run on from one page into the next without a gap.
        const std::size_t skip = bytes.empty() ? 0 : format::tdef::ContinuationHeader;
        bytes.insert(bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(skip), page.end());
        // Taken from the page just read, because the buffer no longer holds the headers of
        // continuation pages.
        number = format::u32(page.data() + format::tdef::NextPage);
    }
    return bytes;
}

Table readTableDefinition(const Database::Impl& db, std::uint32_t tdefPage, const std::string& tableName) {
    return parseTableDefinition(db, readTableDefinitionBytes(db, tdefPage, tableName), tdefPage, tableName);
}

// One running offset walks the sections in stored order: column entries, column names, real
// indexes, logical indexes, their names, long-value maps. Each section starts where the last one
// ended, so a wrong step in one shifts all that follow.
Table parseTableDefinition(const Database::Impl& db, std::vector<std::uint8_t> bytes, std::uint32_t tdefPage,
                           const std::string& tableName) {
    DefinitionReader in(db, std::move(bytes), tableName);
    Table table;
    table.name = tableName;
    table.fileName = db.name;
    table.tdefPage = tdefPage;
    table.maxColumns = in.u16(format::tdef::MaxColumns);
    table.varColumnSlots = in.u16(format::tdef::VarColumns);
    const std::size_t columnCount = in.u16(format::tdef::ColumnCount);
    const std::size_t logicalCount = in.u32(format::tdef::LogicalIndexCount);
    const std::size_t realCount = in.u32(format::tdef::RealIndexCount);
    table.ownedPagesMap = in.u32(format::tdef::OwnedPages);
    table.freeSpaceMap = in.u32(format::tdef::FreeSpacePages);
    table.storedRowCount = in.u32(format::tdef::RowCount);
    // Counts beyond what any definition can hold would only make us read garbage.
    if (columnCount > 4096 || logicalCount > 1000 || realCount > 1000) {
        in.bad("has impossible counts");
    }

    // The per-index counters are stepped over, not read: with 3 real indexes the columns start
    // three counter entries after VariablePart.
    std::size_t offset = format::tdef::VariablePart + realCount * format::tdef::RealIndexCounterSize;
    // Sized before a single entry is read, which is why the counts are limited first.
    table.columns.resize(columnCount);
    for (Column& c : table.columns) {
        namespace cr = format::column;
        const std::uint8_t flags = in.u8(offset + cr::Flags);
        const std::uint8_t extended = in.u8(offset + cr::ExtendedFlags);
        c.type = static_cast<ColumnType>(in.u8(offset + cr::Type));
        c.number = in.u16(offset + cr::Number);
        c.varIndex = in.u16(offset + cr::VarIndex);
        c.fixedOffset = in.u16(offset + cr::FixedOffset);
        c.size = in.u16(offset + cr::Length);
        c.fixedLength = (flags & cr::FixedFlag) != 0;
        c.autoNumber = (flags & (cr::AutoNumberFlag | cr::GuidAutoNumberFlag)) != 0;
        c.compressedUnicode = (extended & cr::CompressedUnicodeFlag) != 0;
        c.calculated = (extended & cr::CalculatedFlags) != 0;
        // Follows from the type alone; no flag is consulted.
        c.nullable = c.type != ColumnType::Boolean;
        if (c.type == ColumnType::Numeric) {
            c.precision = in.u8(offset + cr::Precision);
            c.scale = in.u8(offset + cr::Scale);
            if (c.scale > 38) {
                in.bad("gives column a scale beyond 38");
            }
        }
        offset += cr::Size;
    }
    // Names are stored after all the entries, in the same order. They must be read before the sort
    // below, or they would go to the wrong columns.
    for (Column& c : table.columns) {
        c.name = in.name(offset);
    }
    std::stable_sort(table.columns.begin(), table.columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    // After the sort equal numbers are neighbours, so comparing each with the one before is
    // enough. Later lookups go by number and would only ever find the first of two.
    for (std::size_t i = 1; i < table.columns.size(); ++i) {
        if (table.columns[i].number == table.columns[i - 1].number) {
            in.bad("lists column number " + std::to_string(table.columns[i].number) + " twice");
        }
    }

    // Kept aside until the logical indexes, stored later, say which real index they use. Entry i
    // of `ascending` belongs to entry i of `columns`.
    struct RealIndex {
        std::vector<std::uint16_t> columns;
        std::vector<bool> ascending;
        bool unique = false;
        std::uint32_t rootPage = 0;
        std::uint32_t usageMap = 0;
        std::uint8_t flags = 0;
    };
    std::vector<RealIndex> realIndexes(realCount);
    for (RealIndex& real : realIndexes) {
        namespace ri = format::realIndex;
        for (std::size_t slot = 0; slot < ri::ColumnSlots; ++slot) {
            const std::size_t at = offset + ri::Columns + slot * ri::ColumnSlotSize;
            const std::uint16_t number = in.u16(at);
            // Unused slots leave no gap: slots holding 4, unused, 7 give the columns 4, 7.
            if (number != ri::UnusedSlot) {
                real.columns.push_back(number);
                real.ascending.push_back((in.u8(at + ri::ColumnOrder) & ri::AscendingOrder) != 0);
            }
        }
        real.flags = in.u8(offset + ri::Flags);
        real.unique = (real.flags & ri::UniqueFlag) != 0;
        real.rootPage = in.u32(offset + ri::RootPage);
        real.usageMap = in.u32(offset + ri::UsageMap);
        offset += ri::Size;
    }
    // Copies, since several logical indexes may share one real index. The number must be below
    // realCount, as it is not checked here; name, primaryKey and column names are left to the
    // caller.
    const auto describeReal = [&realIndexes](Index& index, std::uint32_t number) {
        const RealIndex& real = realIndexes[number];
        index.realIndex = number;
        index.unique = real.unique;
        index.columnNumbers = real.columns;
        index.ascending = real.ascending;
        index.rootPage = real.rootPage;
        index.usageMap = real.usageMap;
        index.flags = real.flags;
    };
    // The entries of all logical indexes come before the first of their names, so what they say is
    // held here until the second loop pairs entry i with name i.
    std::vector<std::uint32_t> logicalToReal(logicalCount);
    std::vector<bool> primary(logicalCount);
    for (std::size_t i = 0; i < logicalCount; ++i) {
        namespace li = format::logicalIndex;
        logicalToReal[i] = in.u32(offset + li::RealIndex);
        primary[i] = in.u8(offset + li::Kind) == li::PrimaryKey;
        offset += li::Size;
    }
    for (std::size_t i = 0; i < logicalCount; ++i) {
        Index index;
        index.name = in.name(offset);
        index.primaryKey = primary[i];
        // Must come before realIndexes is subscripted. With 2 real indexes, 0 and 1 pass and 2
        // throws; the name is read first so that the message can give it.
        if (logicalToReal[i] >= realCount) {
            in.bad("gives index '" + index.name + "' a real index that does not exist");
        }
        const RealIndex& real = realIndexes[logicalToReal[i]];
        describeReal(index, logicalToReal[i]);
        for (std::uint16_t number : real.columns) {
            const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                             [number](const Column& c) { return c.number == number; });
            // A number without a column adds an empty name, which keeps this list in step with
            // columnNumbers and ascending.
            index.columns.push_back(column != table.columns.end() ? column->name : std::string());
        }
        table.indexes.push_back(std::move(index));
    }
    // The long-value map list, up to its trailer: the maps of each Memo and OLE column's long-value
    // pages. Entries for columns the table no longer has are passed over.
    for (std::size_t entries = 0; entries <= columnCount; ++entries) {
        namespace t = format::tdef;
        // The loop may run columnCount + 1 times: with 3 columns that is three entries and the
        // trailer. The bound also ends a list that has no trailer.
        const std::uint16_t number = in.u16(offset + t::LongValueMapColumn);
        if (number == t::Trailer) {
            break;
        }
        const std::uint32_t owned = in.u32(offset + t::LongValueMapOwned);
        const std::uint32_t free = in.u32(offset + t::LongValueMapFree);
        const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                         [number](const Column& c) { return c.number == number; });
        if (column != table.columns.end()) {
            column->longValuePagesMap = owned;
            column->longValueFreeSpaceMap = free;
        }
        offset += t::LongValueMapEntrySize;
    }
    // A real index that no logical index names still covers its columns: keep it, unnamed.
    for (std::size_t r = 0; r < realCount; ++r) {
        // With 3 real indexes and logical ones naming 0, 2 and 2, only 1 is added here. One
        // without columns is dropped. These come after all the named indexes in table.indexes.
        if (std::find(logicalToReal.begin(), logicalToReal.end(), r) == logicalToReal.end() &&
            !realIndexes[r].columns.empty()) {
            Index index;
            describeReal(index, static_cast<std::uint32_t>(r));
            for (std::uint16_t number : realIndexes[r].columns) {
                const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                                 [number](const Column& c) { return c.number == number; });
                index.columns.push_back(column != table.columns.end() ? column->name : std::string());
            }
            table.indexes.push_back(std::move(index));
        }
    }
    return table;
}

} // namespace varzelun::jet
