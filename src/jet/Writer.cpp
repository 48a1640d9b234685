// The Jet 4 writer's assembly of a new file (see Writer.h); the pieces it puts together are the
// table layouts (TableLayout.h), the system tables (SystemTables.h), the rows of each table with their
// long values and index entries (TablePlacement.h, RowEncoder.h), the index trees, usage maps and
// pages (WriterPages.h) and the table definitions (TableDefinitionWriter.h).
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
#include "SystemTables.h"
#include "TableDefinitionWriter.h"
#include "TableLayout.h"
#include "TablePlacement.h"
#include "WriterPages.h"
#include "jet/Ascii.h"
#include "jet/WriterText.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <utility>

namespace varzelun::jet {

using namespace writer;

namespace {

// Where the writer places the global usage map, the catalog's usage maps and the first user TDEF.
namespace layout {
constexpr std::uint32_t GlobalMapPage = 1; // a data page that is its own owner
constexpr std::uint32_t FirstUserTdef = 7;
constexpr std::uint32_t UsageMapPage = 6;
} // namespace layout

// A Memo value of more characters is stored uncompressed.
constexpr std::size_t MaxCompressedMemo = 1024;
constexpr std::size_t MaxNameLength = 64;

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

// A table name as the catalog's unique index on (ParentId, Name) compares it: the General sort order
// ignores case and trailing blanks, so "Deck" and "deck " are the same table there.
std::string catalogName(const std::string& name) {
    auto lowered = lowerAscii(name);
    lowered.erase(lowered.find_last_not_of(' ') + 1);
    return lowered;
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
    const auto lowered = catalogName(plan.name);
    for (const auto& system : {"msysobjects", "msysaces", "msysqueries", "msysrelationships"}) {
        if (lowered == system) {
            throw Error("Table name " + quoted(plan.name) + " is taken by a system table");
        }
    }
    for (const auto& table : m_impl->tables) {
        if (catalogName(table->layout.name) == lowered) {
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
        index.kind = plannedIndex.primaryKey ? format::logicalIndex::PrimaryKey : 0;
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
        if (units.size() > format::longValue::LengthMask / 2) {
            throw Error("The value for " + where() + " is too long");
        }
        const bool compress =
            column.compressible && (column.type == ColumnType::Text || units.size() <= MaxCompressedMemo);
        auto& stored = std::get<std::string>(cell);
        encodeJetText(units, compress, stored);
        row[i] = std::move(stored);
    }
    for (const auto& index : table.indexes) {
        if (index.primaryKey() && std::holds_alternative<std::monostate>(row[index.columns.front()])) {
            throw Error("The primary key " + quoted(table.columns[index.columns.front()].name) + " of table " +
                        quoted(table.name) + " needs a value");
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
    std::vector<const TableLayout*> userLayouts;
    for (const auto& table : userTables) {
        userLayouts.push_back(&table->layout);
    }

    // 2. System rows on their pages; then the index trees of every table.
    std::vector<std::unique_ptr<TablePlacement>> systemPlacements;
    for (const auto& table : system) {
        systemPlacements.push_back(std::make_unique<TablePlacement>(image, table));
    }
    for (const auto& row : catalogRows(system, userLayouts, created)) {
        systemPlacements[0]->place(row);
    }
    for (const auto& row : permissionRows(userLayouts)) {
        systemPlacements[1]->place(row);
    }
    std::vector<std::pair<const TableLayout*, const TablePlacement*>> tables;
    for (std::size_t i = 0; i < system.size(); ++i) {
        tables.emplace_back(&system[i], systemPlacements[i].get());
    }
    for (const auto& table : userTables) {
        tables.emplace_back(&table->layout, table->placement.get());
    }

    std::vector<TablePages> placed(tables.size());
    std::vector<std::vector<std::vector<std::uint32_t>>> indexPages(tables.size()); // per table, per index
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
            indexPages[t].emplace_back();
            result.indexRoots.push_back(writeIndex(image, table->tdefPage, entries, indexPages[t].back()));
        }
    }

    // 3. Usage maps, 4. table definitions.
    UsageMapPlacer maps(image, layout::UsageMapPage);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& [table, placement] = tables[t];
        auto& result = placed[t];
        result.rowCount = placement->rowCount();
        result.ownedMap = maps.place(placement->rows().pages());
        result.freeMap = maps.place(placement->rows().pagesWithFreeSpace());
        for (const auto& pages : indexPages[t]) {
            result.indexMaps.push_back(maps.place(pages));
        }
        for (const auto& longValue : placement->longValues()) {
            const auto ownedMap = maps.place(longValue.placer().pages());
            result.longValueMaps.emplace_back(ownedMap, maps.place(longValue.placer().pagesWithFreeSpace()));
        }
        writeTableDefinition(image, *table, result);
    }

    // 5. Global map (row 0: free pages; row 1: a second, empty map of the same kind) and header.
    const auto pageCount = image.pageCount();
    const auto global = globalMapRow(pageCount);
    const std::vector<std::uint8_t> second = usageMapRow(image, {});
    std::uint8_t* pageOne = image.page(layout::GlobalMapPage);
    initDataPage(pageOne, layout::GlobalMapPage);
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
