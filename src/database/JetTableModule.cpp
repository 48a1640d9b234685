#include "JetTableModule.h"

#include "Quoted.h"
#include "RowCache.h"
#include "SortedScan.h"
#include "SqlColumns.h"
#include "TextKeyCollation.h"

#include "jet/Ascii.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varzelun::database {

namespace {

struct JetTable : sqlite3_vtab {
    JetTableModule* module = nullptr;
    const jet::Table* table = nullptr;
    std::vector<ColumnKind> kinds;
    std::vector<int> slotOf; // column -> index among the integer columns, or -1
    std::optional<std::size_t> keyColumn;
    bool keyUnique = false;
    std::optional<std::size_t> writableColumn;
    RowCache cache;
    const void* cacheFiller = nullptr; // the cursor whose full scan fills the cache
    int lookupsOpen = 0;               // cursors reading rows of the cache; it must not be refilled meanwhile
};

// The plan xBestIndex chose, as idxNum: a scan in storage order, a sorted scan (idxStr says which
// columns are used and the order), or 1 + c for equality on integer column c.
constexpr int FullScan = 0;
constexpr int SortedScan = -1;

struct JetCursor : sqlite3_vtab_cursor {
    enum class Mode { Scan, Lookup, Sorted };
    Mode mode = Mode::Scan;
    // Scan: storage order, optionally only the rows whose integer column `equalColumn` holds `equalValue`.
    std::optional<jet::TableCursor> scan;
    bool atEnd = true;
    bool filling = false; // this scan appends its rows to the cache
    std::optional<std::size_t> equalColumn;
    std::int64_t equalValue = 0;
    // Lookup: rows of the cache.
    std::vector<std::uint32_t> matches;
    std::size_t match = 0;
    std::optional<jet::TableCursor> reader; // a scan stopped on the current row, for its other columns
    // Sorted: `scan` keeps its pages and has passed every row; they are handed out in `order`.
    jet::LargeVector<std::uint32_t> order;
    std::size_t sortedAt = 0;
    std::string text; // scratch for the text of one column

    JetTable& owner() const { return *static_cast<JetTable*>(pVtab); }
};

int fail(sqlite3_vtab* vtab, JetTableModule& module) {
    module.setError(std::current_exception());
    sqlite3_free(vtab->zErrMsg);
    try {
        throw;
    } catch (const std::exception& error) {
        vtab->zErrMsg = sqlite3_mprintf("%s", error.what());
    } catch (...) {
        vtab->zErrMsg = sqlite3_mprintf("%s", "Unknown failure in the card database engine");
    }
    return SQLITE_ERROR;
}

// --- Tables ---------------------------------------------------------------------------------------

int connectTable(sqlite3* db, void* aux, int /*argc*/, const char* const* /*argv*/, sqlite3_vtab** out, char** error) {
    const auto& [modulePointer, number] = *static_cast<std::pair<JetTableModule*, std::size_t>*>(aux);
    JetTableModule& module = *modulePointer;
    try {
        const jet::Table& table = module.engine().table(module.tableNames().at(number));

        auto vtab = std::make_unique<JetTable>();
        vtab->module = &module;
        vtab->table = &table;
        std::string declaration = "CREATE TABLE x(";
        int integerColumns = 0;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const jet::Column& column = table.columns[i];
            const ColumnKind kind = kindOf(column.type);
            vtab->kinds.push_back(kind);
            vtab->slotOf.push_back(kind == ColumnKind::Integer ? integerColumns++ : -1);
            declaration += (i == 0 ? "" : ", ") + doubleQuoted(column.name);
            switch (kind) {
            case ColumnKind::Integer:
                declaration += " INTEGER";
                break;
            case ColumnKind::Real:
                declaration += " REAL";
                break;
            case ColumnKind::Text:
                declaration += std::string(" TEXT COLLATE ") + TextKeyCollation::SqlName;
                break;
            case ColumnKind::DisplayText:
                declaration += " TEXT";
                break;
            case ColumnKind::Blob:
                declaration += " BLOB";
                break;
            }
        }
        declaration += ")";

        // The key that identifies a row for an update: the integer column "ID" (a card is found by
        // its ID whatever the primary key is), else a one-column integer primary key.
        const auto integerColumn = [&](std::optional<std::size_t> column) {
            return column && vtab->kinds[*column] == ColumnKind::Integer ? column : std::nullopt;
        };
        vtab->keyColumn = integerColumn(table.findColumn("ID"));
        for (const jet::Index& index : table.indexes) {
            if (!vtab->keyColumn && index.primaryKey && index.columns.size() == 1) {
                vtab->keyColumn = integerColumn(table.findColumn(index.columns.front()));
            }
        }
        if (vtab->keyColumn) {
            for (const jet::Index& index : table.indexes) {
                if ((index.primaryKey || index.unique) && index.columns.size() == 1 &&
                    jet::equalsIgnoringCase(index.columns.front(), table.columns[*vtab->keyColumn].name)) {
                    vtab->keyUnique = true;
                }
            }
        }
        const WritableColumn& writable = module.writable();
        if (!writable.table.empty() && jet::equalsIgnoringCase(table.name, writable.table)) {
            vtab->writableColumn = table.findColumn(writable.column);
        }
        vtab->cache.reset(static_cast<std::size_t>(integerColumns));

        if (sqlite3_declare_vtab(db, declaration.c_str()) != SQLITE_OK) {
            throw Error(sqlite3_errmsg(db));
        }
        module.openTables().push_back(vtab.get());
        *out = vtab.release();
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        module.setError(std::current_exception());
        *error = sqlite3_mprintf("%s", failure.what());
        return SQLITE_ERROR;
    }
}

int disconnectTable(sqlite3_vtab* vtab) {
    auto* table = static_cast<JetTable*>(vtab);
    std::erase(table->module->openTables(), static_cast<void*>(table));
    delete table;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const auto& table = *static_cast<JetTable*>(vtab);
    int chosen = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.iColumn < 0 ||
            table.slotOf[static_cast<std::size_t>(constraint.iColumn)] < 0) {
            continue;
        }
        const bool onKey = table.keyColumn && static_cast<std::size_t>(constraint.iColumn) == *table.keyColumn;
        if (chosen < 0 || onKey) {
            chosen = i;
        }
    }
    if (chosen >= 0) {
        const int column = info->aConstraint[chosen].iColumn;
        info->idxNum = 1 + column;
        // SQLite checks the constraint again; the rows handed out hold the value all the same.
        info->aConstraintUsage[chosen].argvIndex = 1;
        info->aConstraintUsage[chosen].omit = 0;
        const bool unique = table.keyUnique && static_cast<std::size_t>(column) == *table.keyColumn;
        info->estimatedCost = unique ? 1 : 10;
        info->estimatedRows = unique ? 1 : 10;
        if (unique) {
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        }
        return SQLITE_OK;
    }

    info->idxNum = FullScan;
    info->estimatedCost = 1e6;
    info->estimatedRows = 1000000;
    // An ORDER BY on columns of this table (with their own collations: SQLite passes no other) is
    // done here: sorting the rows in memory spares SQLite's sorter a copy of every row.
    std::vector<OrderTerm> terms;
    for (int i = 0; i < info->nOrderBy; ++i) {
        if (info->aOrderBy[i].iColumn < 0) {
            return SQLITE_OK;
        }
        terms.push_back({static_cast<std::size_t>(info->aOrderBy[i].iColumn), info->aOrderBy[i].desc != 0});
    }
    if (!terms.empty()) {
        info->idxNum = SortedScan;
        info->idxStr = sqlite3_mprintf("%s", describeSortedScan(terms).c_str());
        info->needToFreeIdxStr = 1;
        info->orderByConsumed = 1;
    }
    return SQLITE_OK;
}

// --- Cursors --------------------------------------------------------------------------------------

int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new JetCursor();
    return SQLITE_OK;
}

void stopFilling(JetCursor& cursor) {
    if (cursor.filling) {
        cursor.filling = false;
        cursor.owner().cacheFiller = nullptr;
    }
}

// Ends whatever the cursor was doing and lets go of what it held.
void reset(JetCursor& cursor) {
    JetTable& table = cursor.owner();
    stopFilling(cursor);
    if (cursor.mode == JetCursor::Mode::Lookup) {
        --table.lookupsOpen;
    }
    cursor.order.clear();
    cursor.mode = JetCursor::Mode::Scan;
    cursor.scan.reset();
    cursor.atEnd = true;
    cursor.equalColumn.reset();
    cursor.matches.clear();
    cursor.reader.reset();
}

int closeCursor(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<JetCursor*>(base);
    reset(*cursor);
    delete cursor;
    return SQLITE_OK;
}

// Moves the scan to its next row; a filling scan records the row in the cache.
void advanceOneRow(JetCursor& cursor) {
    JetTable& table = cursor.owner();
    cursor.atEnd = !cursor.scan->next();
    if (!cursor.filling) {
        return;
    }
    RowCache& cache = table.cache;
    if (cursor.atEnd) {
        cache.complete = true;
        stopFilling(cursor);
        return;
    }
    cache.rowids.push_back(rowidOf(cursor.scan->location()));
    for (std::size_t column = 0; column < table.slotOf.size(); ++column) {
        if (table.slotOf[column] < 0) {
            continue;
        }
        const bool isNull = cursor.scan->isNull(column);
        cache.nulls.push_back(isNull ? 1 : 0);
        cache.values.push_back(isNull ? 0 : cursor.scan->value(column).integer);
    }
}

// Moves the scan to its next row that meets its equality, if it has one.
void advanceScan(JetCursor& cursor) {
    for (;;) {
        advanceOneRow(cursor);
        if (cursor.atEnd || !cursor.equalColumn) {
            return;
        }
        const std::size_t column = *cursor.equalColumn;
        if (!cursor.scan->isNull(column) && cursor.scan->value(column).integer == cursor.equalValue) {
            return;
        }
    }
}

// Starts a scan in storage order; it fills the cache unless another cursor fills it or reads it.
// `keepPages`: a scan that can go back to the rows it passed.
void startScan(JetCursor& cursor, bool keepPages = false) {
    JetTable& table = cursor.owner();
    if (table.cacheFiller == nullptr && table.lookupsOpen == 0) {
        table.cache.reset(table.cache.width);
        table.cache.reserve(std::min<std::size_t>(table.table->storedRowCount, 1'000'000));
        table.cache.stamp = stampOf(table.module->path());
        table.cacheFiller = &cursor;
        cursor.filling = true;
    }
    cursor.mode = JetCursor::Mode::Scan;
    const jet::Database& engine = table.module->engine();
    cursor.scan.emplace(keepPages ? engine.scanKeepingPages(*table.table) : engine.scan(*table.table));
    advanceScan(cursor);
}

// Reads every row (filling the cache on the way when it may) and sorts them; rows equal in every
// term keep their storage order.
void startSortedScan(JetCursor& cursor, std::string_view plan) {
    JetTable& table = cursor.owner();
    const std::vector<OrderTerm> terms = parseSortedScan(plan);
    startScan(cursor, true);
    while (!cursor.atEnd) {
        advanceScan(cursor);
    }
    cursor.order = sortRows(*cursor.scan, terms, table.kinds);
    cursor.mode = JetCursor::Mode::Sorted;
    cursor.sortedAt = 0;
    if (!cursor.order.empty()) {
        cursor.scan->revisit(cursor.order.front());
    }
}

// The equality value of a plan as an integer; nullopt when no integer can equal it.
std::optional<std::int64_t> integerOperand(sqlite3_value* value) {
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(value);
        if (real >= -9.2e18 && real <= 9.2e18 && static_cast<double>(static_cast<std::int64_t>(real)) == real) {
            return static_cast<std::int64_t>(real);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto& cursor = *static_cast<JetCursor*>(base);
    JetTable& table = cursor.owner();
    try {
        reset(cursor);
        if (idxNum == SortedScan) {
            startSortedScan(cursor, idxStr ? idxStr : "");
            return SQLITE_OK;
        }
        if (idxNum == FullScan || argc < 1) {
            startScan(cursor);
            return SQLITE_OK;
        }
        const auto column = static_cast<std::size_t>(idxNum - 1);
        const auto value = integerOperand(argv[0]);
        if (!value) {
            cursor.mode = JetCursor::Mode::Lookup; // no row can match
            ++table.lookupsOpen;
            return SQLITE_OK;
        }
        const bool cacheCurrent =
            table.cache.complete && table.cache.stamp.known && table.cache.stamp == stampOf(table.module->path());
        if (!cacheCurrent) {
            cursor.equalColumn = column;
            cursor.equalValue = *value;
            startScan(cursor);
            return SQLITE_OK;
        }
        cursor.mode = JetCursor::Mode::Lookup;
        ++table.lookupsOpen;
        cursor.match = 0;
        const auto rows = table.cache.rowsWith(static_cast<std::size_t>(table.slotOf.at(column)), *value);
        cursor.matches.assign(rows.begin(), rows.end());
        return SQLITE_OK;
    } catch (...) {
        return fail(base->pVtab, *table.module);
    }
}

int next(sqlite3_vtab_cursor* base) {
    auto& cursor = *static_cast<JetCursor*>(base);
    try {
        switch (cursor.mode) {
        case JetCursor::Mode::Lookup:
            ++cursor.match;
            cursor.reader.reset();
            break;
        case JetCursor::Mode::Sorted:
            if (++cursor.sortedAt < cursor.order.size()) {
                revisitInOrder(*cursor.scan, cursor.order, cursor.sortedAt);
            }
            break;
        case JetCursor::Mode::Scan:
            advanceScan(cursor);
            break;
        }
        return SQLITE_OK;
    } catch (...) {
        return fail(base->pVtab, *cursor.owner().module);
    }
}

int eof(sqlite3_vtab_cursor* base) {
    const auto& cursor = *static_cast<JetCursor*>(base);
    switch (cursor.mode) {
    case JetCursor::Mode::Lookup:
        return cursor.match >= cursor.matches.size();
    case JetCursor::Mode::Sorted:
        return cursor.sortedAt >= cursor.order.size();
    case JetCursor::Mode::Scan:
        break;
    }
    return cursor.atEnd;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
    const auto& cursor = *static_cast<JetCursor*>(base);
    switch (cursor.mode) {
    case JetCursor::Mode::Lookup:
        *out = cursor.owner().cache.rowids[cursor.matches[cursor.match]];
        break;
    case JetCursor::Mode::Sorted:
    case JetCursor::Mode::Scan:
        *out = rowidOf(cursor.scan->location());
        break;
    }
    return SQLITE_OK;
}

// Positions `cursor.reader` on the lookup's current row, for the columns the cache does not hold.
const jet::TableCursor& lookupReader(JetCursor& cursor) {
    if (!cursor.reader) {
        JetTable& table = cursor.owner();
        const jet::RowLocation wanted = locationOf(table.cache.rowids[cursor.matches[cursor.match]]);
        jet::TableCursor reader = table.module->engine().scan(*table.table);
        while (reader.next()) {
            if (reader.location() == wanted) {
                cursor.reader.emplace(std::move(reader));
                return *cursor.reader;
            }
        }
        throw Error(table.table->fileName + ": a row of table '" + table.table->name +
                    "' is gone; another program changed the file");
    }
    return *cursor.reader;
}

// The text a data set shows for the column: the result as SQL would give it, in a data set's words.
void appendCellText(const jet::TableCursor& row, std::size_t column, ColumnKind kind, std::string& out) {
    if (row.isNull(column)) {
        return;
    }
    switch (kind) {
    case ColumnKind::Integer:
        appendIntegerText(row.value(column).integer, out);
        return;
    case ColumnKind::Real:
        appendRealText(row.value(column).real, out);
        return;
    case ColumnKind::Blob:
        out += row.value(column).bytes;
        return;
    case ColumnKind::Text:
    case ColumnKind::DisplayText:
        row.appendDisplayText(column, out);
        return;
    }
}

void resultOf(sqlite3_context* context, const jet::TableCursor& row, std::size_t column, ColumnKind kind,
              std::string& text) {
    if (row.isNull(column)) {
        sqlite3_result_null(context);
        return;
    }
    switch (kind) {
    case ColumnKind::Integer:
        sqlite3_result_int64(context, row.value(column).integer);
        return;
    case ColumnKind::Real:
        sqlite3_result_double(context, row.value(column).real);
        return;
    case ColumnKind::Blob: {
        const jet::Value value = row.value(column);
        sqlite3_result_blob64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        return;
    }
    case ColumnKind::Text:
    case ColumnKind::DisplayText:
        text.clear();
        row.appendDisplayText(column, text);
        sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
}

int columnValue(sqlite3_vtab_cursor* base, sqlite3_context* context, int index) {
    auto& cursor = *static_cast<JetCursor*>(base);
    JetTable& table = cursor.owner();
    // An UPDATE asks for the columns it leaves alone only to hand them back; they need no reading.
    if (sqlite3_vtab_nochange(context)) {
        return SQLITE_OK;
    }
    try {
        const auto column = static_cast<std::size_t>(index);
        const int slot = table.slotOf[column];
        if (slot >= 0 && (cursor.mode == JetCursor::Mode::Lookup || cursor.filling)) {
            const RowCache& cache = table.cache;
            const std::size_t row =
                cursor.mode == JetCursor::Mode::Lookup ? cursor.matches[cursor.match] : cache.rowCount() - 1;
            const std::size_t cell = row * cache.width + static_cast<std::size_t>(slot);
            if (cache.nulls[cell]) {
                sqlite3_result_null(context);
            } else {
                sqlite3_result_int64(context, cache.values[cell]);
            }
            return SQLITE_OK;
        }
        resultOf(context, cursor.mode == JetCursor::Mode::Lookup ? lookupReader(cursor) : *cursor.scan, column,
                 table.kinds[column], cursor.text);
        return SQLITE_OK;
    } catch (...) {
        return fail(base->pVtab, *table.module);
    }
}

// --- Writes ---------------------------------------------------------------------------------------

std::string cannotChange(const JetTableModule& module, const jet::Table& table, std::string_view what) {
    const WritableColumn& writable = module.writable();
    const std::string allowed = writable.table.empty() ? "no table can be written"
                                                       : "only column '" + writable.column + "' of table '" +
                                                             writable.table + "' can be written";
    return table.fileName + ": " + std::string(what) + " of table '" + table.name + "' cannot be changed; " + allowed;
}

int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64*) {
    auto& table = *static_cast<JetTable*>(base);
    const jet::Table& definition = *table.table;
    try {
        // 1. Only an UPDATE of existing rows that keeps their row ids.
        if (argc == 1) {
            throw Error(cannotChange(*table.module, definition, "rows"));
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            throw Error(cannotChange(*table.module, definition, "rows"));
        }
        const std::int64_t rowid = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != rowid) {
            throw Error(cannotChange(*table.module, definition, "the row id"));
        }
        // 2. Only the writable column may carry a new value.
        for (std::size_t column = 0; column < definition.columns.size(); ++column) {
            sqlite3_value* value = argv[2 + column];
            if (!sqlite3_value_nochange(value) && column != table.writableColumn) {
                throw Error(
                    cannotChange(*table.module, definition, "column '" + definition.columns[column].name + "'"));
            }
        }
        if (!table.writableColumn || sqlite3_value_nochange(argv[2 + *table.writableColumn])) {
            return SQLITE_OK;
        }
        // 3. The new value: an integer within the column's range, or null.
        const std::size_t column = *table.writableColumn;
        const jet::Column& target = definition.columns[column];
        sqlite3_value* value = argv[2 + column];
        std::optional<std::int64_t> newValue;
        if (sqlite3_value_type(value) != SQLITE_NULL) {
            if (sqlite3_value_type(value) != SQLITE_INTEGER) {
                const auto* text = sqlite3_value_text(value);
                throw Error(definition.fileName + ": '" + (text ? reinterpret_cast<const char*>(text) : "") +
                            "' is not an integer; column '" + target.name + "' of table '" + definition.name +
                            "' holds integers");
            }
            newValue = sqlite3_value_int64(value);
            // The engine refuses a column of another type with its own message.
            if (const auto range = jet::integerRange(target.type);
                range && (*newValue < range->low || *newValue > range->high)) {
                throw Error(definition.fileName + ": " + std::to_string(*newValue) + " is out of range for column '" +
                            target.name + "' of table '" + definition.name + "' (" + std::to_string(range->low) +
                            " to " + std::to_string(range->high) + ")");
            }
        }
        // 4. The row: its location from the row id, its key from the rows read for this statement.
        const auto keySlot = table.keyColumn ? table.slotOf[*table.keyColumn] : -1;
        if (keySlot < 0) {
            throw Error(definition.fileName + ": table '" + definition.name +
                        "' has no integer key column, so its rows cannot be updated");
        }
        RowCache& cache = table.cache;
        const auto row = cache.findRowid(rowid);
        if (!row) {
            throw Error(definition.fileName + ": a row of table '" + definition.name +
                        "' is no longer where it was read; another program changed the file");
        }
        const std::size_t keyCell = *row * cache.width + static_cast<std::size_t>(keySlot);
        const jet::Value key = cache.nulls[keyCell] ? jet::Value::null() : jet::Value::ofInteger(cache.values[keyCell]);

        // 5. Write. The engine checks the key and the value the cache holds at the location before
        //    it writes.
        const std::size_t slot = static_cast<std::size_t>(table.slotOf[column]);
        const std::size_t cell = *row * cache.width + slot;
        const std::optional<std::int64_t> cached =
            cache.nulls[cell] ? std::nullopt : std::optional<std::int64_t>(cache.values[cell]);
        jet::Database::IntegerChange change{locationOf(rowid), key, cached, newValue};
        try {
            table.module->engine().setIntegers(definition, *table.keyColumn, column, std::span(&change, 1));
        } catch (...) {
            cache.complete = false; // read the file again before trusting the cache
            throw;
        }

        // 6. Keep the cache current with what was written.
        cache.values[cell] = newValue.value_or(0);
        cache.nulls[cell] = newValue ? 0 : 1;
        cache.byValue[slot].reset();
        if (cache.stamp.known) {
            cache.stamp = stampOf(table.module->path());
        }
        return SQLITE_OK;
    } catch (...) {
        return fail(base, *table.module);
    }
}

sqlite3_module makeModule() {
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = connectTable;
    module.xConnect = connectTable;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnectTable;
    module.xDestroy = disconnectTable;
    module.xOpen = openCursor;
    module.xClose = closeCursor;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = columnValue;
    module.xRowid = rowid;
    module.xUpdate = update;
    return module;
}

const sqlite3_module JetModule = makeModule();

} // namespace

JetTableModule::JetTableModule(jet::Database& engine, std::string path, WritableColumn writable)
    : m_engine(engine), m_path(std::move(path)), m_writable(std::move(writable)) {}

JetTableModule::~JetTableModule() = default;

// Every table is a module of its own name whose xCreate is its xConnect: SQLite then knows it as a
// table of that name (an eponymous virtual table) and connects it when a statement first names it.
void JetTableModule::install(sqlite3* db) {
    m_db = db;
    m_tableNames = m_engine.tableNames();
    for (std::size_t i = 0; i < m_tableNames.size(); ++i) {
        const std::string& name = m_tableNames[i];
        if (name.size() >= 7 && jet::equalsIgnoringCase(std::string_view(name).substr(0, 7), "sqlite_")) {
            continue;
        }
        auto& entry = m_tableEntries.emplace_back(std::make_unique<std::pair<JetTableModule*, std::size_t>>(this, i));
        if (sqlite3_create_module_v2(db, name.c_str(), &JetModule, entry.get(), nullptr) != SQLITE_OK) {
            throw Error(sqlite3_errmsg(db));
        }
    }
}

void* JetTableModule::writableTable() {
    if (m_writable.table.empty()) {
        throw Error(m_path + ": no table can be written");
    }
    // The table as SQL sees it, opened by a statement that reads nothing when none has opened it yet.
    auto* table = static_cast<JetTable*>(findOpenTable(m_writable.table));
    if (table == nullptr) {
        const std::string statement = "SELECT 0 FROM " + doubleQuoted(m_writable.table) + " WHERE 0";
        if (sqlite3_exec(m_db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            if (auto error = takeError()) {
                std::rethrow_exception(error);
            }
            throw Error(sqlite3_errmsg(m_db));
        }
        table = static_cast<JetTable*>(findOpenTable(m_writable.table));
    }
    const jet::Table& definition = *table->table;
    if (!table->writableColumn) {
        throw Error(definition.fileName + ": table '" + definition.name + "' has no column '" + m_writable.column +
                    "'");
    }
    const auto keySlot = table->keyColumn ? table->slotOf[*table->keyColumn] : -1;
    if (keySlot < 0) {
        throw Error(definition.fileName + ": table '" + definition.name +
                    "' has no integer key column, so its rows cannot be updated");
    }
    const std::size_t column = *table->writableColumn;
    const int slot = table->slotOf[column];
    if (slot < 0) {
        throw Error(definition.fileName + ": column '" + definition.columns[column].name + "' of table '" +
                    definition.name + "' does not hold integers");
    }
    return table;
}

std::size_t JetTableModule::writeByKeys(std::span<const KeyedValue> values, std::size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    auto* table = static_cast<JetTable*>(writableTable());
    const jet::Table& definition = *table->table;
    const auto keySlot = table->slotOf[*table->keyColumn];
    const std::size_t column = *table->writableColumn;
    const int slot = table->slotOf[column];

    // The rows as the file holds them now: the cache of the last scan, or a scan made for this.
    RowCache& cache = table->cache;
    if (!(cache.complete && cache.stamp.known && cache.stamp == stampOf(m_path))) {
        if (table->cacheFiller != nullptr || table->lookupsOpen > 0) {
            throw Error(definition.fileName + ": table '" + definition.name + "' is being read; try again");
        }
        JetCursor scan;
        scan.pVtab = table;
        startScan(scan);
        while (!scan.atEnd) {
            advanceScan(scan);
        }
        reset(scan);
    }

    // The changes up to the first key that no row holds, each checked against the key and the value
    // the cache holds when it is written.
    jet::LargeVector<jet::Database::IntegerChange> changes;
    changes.reserve(values.size());
    jet::LargeVector<std::pair<std::size_t, std::optional<std::int64_t>>> cells; // cache cell, new value
    std::size_t missing = values.size();
    // A value out of the column's range stops the writes there as a failing check does: the ones
    // before it are written, and the caller learns how many.
    std::size_t inRange = values.size();
    if (const auto range = jet::integerRange(definition.columns[column].type)) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].value && (*values[i].value < range->low || *values[i].value > range->high)) {
                inRange = i;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < inRange && missing == values.size(); ++i) {
        const auto rows = cache.rowsWith(static_cast<std::size_t>(keySlot), values[i].key);
        if (rows.empty()) {
            missing = i;
        }
        for (const std::uint32_t row : rows) {
            const std::size_t cell = row * cache.width + static_cast<std::size_t>(slot);
            const std::optional<std::int64_t> cached =
                cache.nulls[cell] ? std::nullopt : std::optional<std::int64_t>(cache.values[cell]);
            changes.push_back(
                {locationOf(cache.rowids[row]), jet::Value::ofInteger(values[i].key), cached, values[i].value});
            cells.emplace_back(cell, values[i].value);
        }
    }
    try {
        m_engine.setIntegers(definition, *table->keyColumn, column, changes);
    } catch (...) {
        cache.complete = false; // some of the changes were written, some not
        throw;
    }
    for (const auto& [cell, value] : cells) {
        cache.values[cell] = value.value_or(0);
        cache.nulls[cell] = value ? 0 : 1;
    }
    cache.byValue[static_cast<std::size_t>(slot)].reset();
    if (cache.stamp.known) {
        cache.stamp = stampOf(m_path);
    }
    if (inRange < values.size() && missing == values.size()) {
        if (written != nullptr) {
            *written = inRange;
        }
        // The engine's own message for the value.
        const jet::Database::IntegerChange outOfRange{{}, jet::Value::null(), std::nullopt, values[inRange].value};
        m_engine.setIntegers(definition, *table->keyColumn, column, std::span(&outOfRange, 1));
    }
    if (written != nullptr) {
        *written = missing;
    }
    return missing;
}

bool JetTableModule::writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent) {
    auto* table = static_cast<JetTable*>(writableTable());
    const jet::Table& definition = *table->table;
    const auto keySlot = static_cast<std::size_t>(table->slotOf[*table->keyColumn]);
    const std::size_t column = *table->writableColumn;
    const auto slot = static_cast<std::size_t>(table->slotOf[column]);

    // 1. Where the cache saw the rows: hints only, since the engine finds each row again in the file.
    RowCache& cache = table->cache;
    std::vector<std::uint32_t> cached;
    std::vector<jet::RowLocation> hints;
    if (cache.complete) {
        const auto rows = cache.rowsWith(keySlot, key);
        cached.assign(rows.begin(), rows.end());
        for (const std::uint32_t row : cached) {
            hints.push_back(locationOf(cache.rowids[row]));
        }
    }
    // 2. Write. The cache still stands for the file afterwards only if nobody else wrote to it since
    //    it was filled: same stamp before the write, and the rows written where and as it saw them.
    const bool cacheCurrent = cache.complete && cache.stamp.known && cache.stamp == stampOf(m_path);
    std::vector<jet::Database::KeyedWrite> written;
    try {
        written = m_engine.updateIntegerByKey(definition, hints, *table->keyColumn, jet::Value::ofInteger(key), column,
                                              value, addToCurrent);
    } catch (...) {
        cache.complete = false; // read the file again before trusting the cache
        throw;
    }
    if (written.empty()) {
        return false;
    }
    // 3. Keep the cache current with what was written, or have it read again.
    bool keep = cacheCurrent && written.size() == cached.size();
    for (std::size_t i = 0; keep && i < written.size(); ++i) {
        const std::size_t cell = cached[i] * cache.width + slot;
        const std::optional<std::int64_t>& previous = written[i].previous;
        keep = written[i].where == hints[i] &&
               (cache.nulls[cell] ? !previous.has_value() : previous == cache.values[cell]);
    }
    if (!keep) {
        cache.complete = false;
        return true;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t cell = cached[i] * cache.width + slot;
        cache.values[cell] = written[i].value;
        cache.nulls[cell] = 0;
    }
    cache.byValue[slot].reset();
    cache.stamp = stampOf(m_path);
    return true;
}

void* JetTableModule::findOpenTable(std::string_view name) const {
    for (void* open : m_openTables) {
        if (jet::equalsIgnoringCase(static_cast<JetTable*>(open)->table->name, name)) {
            return open;
        }
    }
    return nullptr;
}

std::unique_ptr<TableSnapshot> JetTableModule::snapshot(const PlainSelect& select) {
    auto* table = static_cast<JetTable*>(findOpenTable(select.table));
    if (table == nullptr) {
        return nullptr;
    }
    const jet::Table& definition = *table->table;
    for (const jet::Column& column : definition.columns) {
        if (column.type == jet::ColumnType::Memo || column.type == jet::ColumnType::Ole) {
            return nullptr;
        }
    }
    std::vector<OrderTerm> terms;
    for (const PlainSelect::Term& term : select.order) {
        const auto column = definition.findColumn(term.column);
        if (!column) {
            return nullptr;
        }
        terms.push_back({*column, term.descending});
    }
    JetCursor cursor;
    cursor.pVtab = table;
    try {
        startScan(cursor, true);
        while (!cursor.atEnd) {
            for (std::size_t column = 0; column < definition.columns.size(); ++column) {
                static_cast<void>(cursor.scan->isNull(column)); // throws for a value that lies outside its row
            }
            advanceScan(cursor);
        }
        jet::LargeVector<std::uint32_t> order;
        if (terms.empty()) {
            order.resize(cursor.scan->passed());
            std::iota(order.begin(), order.end(), std::uint32_t{0});
        } else {
            order = sortRows(*cursor.scan, terms, table->kinds);
        }
        auto snapshot = std::make_unique<TableSnapshot>(std::move(*cursor.scan), std::move(order), table->kinds);
        reset(cursor);
        return snapshot;
    } catch (...) {
        reset(cursor);
        throw;
    }
}

TableSnapshot::TableSnapshot(jet::TableCursor rows, jet::LargeVector<std::uint32_t> order,
                             std::vector<ColumnKind> kinds)
    : m_rows(std::move(rows)), m_order(std::move(order)), m_kinds(std::move(kinds)) {}

void TableSnapshot::appendText(std::size_t row, std::size_t column, std::string& out) {
    if (row != m_current) {
        revisitInOrder(m_rows, m_order, row);
        m_current = row;
    }
    appendCellText(m_rows, column, m_kinds[column], out);
}

std::exception_ptr JetTableModule::takeError() {
    auto error = std::move(m_error);
    m_error = nullptr;
    return error;
}

} // namespace varzelun::database
