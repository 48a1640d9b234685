// The SQLite module "jet" (JetTableModule.h): its tables, their cursors and scans, and how it is
// installed. Its writes are in JetTableWrites.cpp, its snapshots in TableSnapshot.cpp.
#include "JetTableModule.h"

#include "JetTable.h"
#include "RowCache.h"
#include "SortedScan.h"
#include "SqlColumns.h"
#include "TextKeyCollation.h"

#include "deck/Quoted.h"
#include "jet/Ascii.h"
#include "jet/Budgets.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varzelun::database::jettable {

namespace {

// The plan xBestIndex chose, as idxNum: a scan in storage order, a sorted scan (idxStr says which
// columns are used and the order), or 1 + c for equality on integer column c.
constexpr int FullScan = 0;
// Negative, so it cannot meet an equality plan: 1 + c is at least 1, and 0 is FullScan.
constexpr int SortedScan = -1;

// --- Tables ---------------------------------------------------------------------------------------

int connectTable(sqlite3* db, void* aux, int /*argc*/, const char* const* /*argv*/, sqlite3_vtab** out, char** error) {
    // `aux` is the pair that install() registered for this table; the number is an index into
    // tableNames(), so that list must keep its order while tables can still be connected.
    const auto& [modulePointer, number] = *static_cast<std::pair<JetTableModule*, std::size_t>*>(aux);
    JetTableModule& module = *modulePointer;
    try {
        const jet::Table& table = module.engine().table(module.tableNames().at(number));

        // make_unique value-initialises the object, which zeroes the sqlite3_vtab base as well;
        // fail() relies on that when it frees zErrMsg for the first time. Until release() the
        // pointer also frees the table on a throw.
        auto vtab = std::make_unique<JetTable>();
        vtab->module = &module;
        vtab->table = &table;
        std::string declaration = "CREATE TABLE x(";
        int integerColumns = 0;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const jet::Column& column = table.columns[i];
            const ColumnKind kind = kindOf(column.type);
            vtab->kinds.push_back(kind);
            // Slots count the integer columns alone: the kinds Integer, Text, Integer give 0, -1,
            // 1. The final count becomes the width of a cache row.
            vtab->slotOf.push_back(kind == ColumnKind::Integer ? integerColumns++ : -1);
            declaration += (i == 0 ? "" : ", ") + deck::doubleQuoted(column.name);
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
            // Yields nothing for a missing column and for one of another kind, so a text "ID"
            // leaves the choice to the primary key below.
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
                // A single-column index is required because a compound one lets the same key value
                // occur in several rows. bestIndex() promises SQLite at most one row on the
                // strength of this flag.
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
        // Listed after everything that can refuse the table, so a failed connection leaves no
        // dangling pointer in the list. disconnectTable() takes the entry out again.
        module.openTables().push_back(vtab.get());
        *out = vtab.release();
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        // The exception itself is kept for takeError(), while SQLite gets its text, allocated with
        // sqlite3_mprintf because SQLite frees it.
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

// Chooses between three plans: an equality on an integer column wins, then a sorted scan when
// there is an ORDER BY, then a plain scan. With an equality, orderByConsumed stays unset and
// SQLite sorts the few rows itself.
int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const auto& table = *static_cast<JetTable*>(vtab);
    int chosen = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        // Passes over what the cache cannot answer: constraints whose value is not available in
        // this plan, operators other than equality, the rowid (a negative column) and columns
        // without a slot.
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.iColumn < 0 ||
            table.slotOf[static_cast<std::size_t>(constraint.iColumn)] < 0) {
            continue;
        }
        const bool onKey = table.keyColumn && static_cast<std::size_t>(constraint.iColumn) == *table.keyColumn;
        // The first usable equality is taken and gives way to one on the key. With equalities on
        // column 3 and then on key column 0, `chosen` moves to the second; in the opposite order
        // the key stays.
        if (chosen < 0 || onKey) {
            chosen = i;
        }
    }
    if (chosen >= 0) {
        const int column = info->aConstraint[chosen].iColumn;
        // filter() takes the 1 off again; without it, column 0 would read as FullScan.
        info->idxNum = 1 + column;
        // SQLite checks the constraint again; the rows handed out hold the value all the same.
        info->aConstraintUsage[chosen].argvIndex = 1;
        info->aConstraintUsage[chosen].omit = 0;
        const bool unique = table.keyUnique && static_cast<std::size_t>(column) == *table.keyColumn;
        // The figures are relative weights: against the million of a scan, they steer SQLite
        // towards the lookup whenever the value is available.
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
        // One rowid term gives up the sorted plan as a whole. The plan set above stands,
        // orderByConsumed stays unset, and SQLite sorts the rows.
        if (info->aOrderBy[i].iColumn < 0) {
            return SQLITE_OK;
        }
        terms.push_back({static_cast<std::size_t>(info->aOrderBy[i].iColumn), info->aOrderBy[i].desc != 0});
    }
    if (!terms.empty()) {
        // The terms travel to filter() as text, which parseSortedScan() reads back. SQLite frees
        // the string, hence sqlite3_mprintf. Once orderByConsumed is set SQLite does no sorting,
        // so the cursor must deliver the complete order.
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

// Gives up the right to fill the cache, if this cursor has it; another cursor's claim is left
// alone. It does not touch cache.complete, so a scan abandoned halfway does not pass its rows off
// as the whole table.
void stopFilling(JetCursor& cursor) {
    if (cursor.filling) {
        cursor.filling = false;
        cursor.owner().cacheFiller = nullptr;
    }
}

// Moves the scan to its next row; a filling scan records the row in the cache.
void advanceOneRow(JetCursor& cursor) {
    JetTable& table = cursor.owner();
    cursor.atEnd = !cursor.scan->next();
    if (!cursor.filling) {
        return;
    }
    RowCache& cache = table.cache;
    // The cache counts as complete only here, once the scan has seen the end of the table;
    // filter() answers no lookup from it before that.
    if (cursor.atEnd) {
        cache.complete = true;
        stopFilling(cursor);
        return;
    }
    // Counts the row about to be added, so the budget is checked before the cache grows. Filling
    // must stop before the release, as columnValue() reads the cache while `filling` is set; the
    // scan itself carries on.
    if (cursor.fillingBounded && !cache.withinBudget(cache.rowCount() + 1)) {
        // More rows than the table's definition said: the cache goes, and lookups read the file.
        stopFilling(cursor);
        cache.release();
        return;
    }
    // Each row adds one rowid and one null flag and value per integer column, in slot order. A
    // null still stores a 0, because a skipped entry would shift every later cell.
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

} // namespace

int fail(sqlite3_vtab* vtab, JetTableModule& module) {
    module.setError(std::current_exception());
    // Frees the message of an earlier failure, which would leak when the pointer is overwritten.
    sqlite3_free(vtab->zErrMsg);
    try {
        // Rethrows the exception being handled to find out its type; what does not derive from
        // std::exception gets a fixed text.
        throw;
    } catch (const std::exception& error) {
        vtab->zErrMsg = sqlite3_mprintf("%s", error.what());
    } catch (...) {
        vtab->zErrMsg = sqlite3_mprintf("%s", "Unknown failure in the card database engine");
    }
    return SQLITE_ERROR;
}

// Runs at the start of every filter(), since SQLite may restart a cursor many times, and again
// when it closes. It withdraws the cursor's marks on the shared table; a mark left behind would
// keep startScan() from ever filling the cache again.
void reset(JetCursor& cursor) {
    JetTable& table = cursor.owner();
    stopFilling(cursor);
    // Must come before the mode is set back: the mode is the record that filter() counted this
    // cursor in lookupsOpen.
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

// Rows that fail the equality are still recorded by advanceOneRow(), so a filtered scan read to
// its end leaves a cache of the whole table. A null matches no value.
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

void startScan(JetCursor& cursor, bool keepPages, bool withinBudget) {
    JetTable& table = cursor.owner();
    // Two scans appending at once would mix their rows, and open lookups hold row numbers into the
    // cache that a refill would invalidate. In either case this scan just reads the file.
    if (table.cacheFiller == nullptr && table.lookupsOpen == 0) {
        // The stored row count serves as an estimate, capped so that a huge figure reserves no
        // huge block. A bounded scan checks the real count row by row in advanceOneRow().
        const std::size_t expected =
            std::min<std::size_t>(table.table->storedRowCount, jet::budget::RowCacheReservedRows);
        if (withinBudget && !table.cache.withinBudget(expected)) {
            table.cache.release();
        } else {
            table.cache.reset(table.cache.width);
            table.cache.reserve(expected);
            // Taken before the first row is read, so that a change to the file during the scan
            // shows as a different stamp in filter() later.
            table.cache.stamp = stampOf(table.module->path());
            table.cacheFiller = &cursor;
            cursor.filling = true;
            cursor.fillingBounded = withinBudget;
        }
    }
    cursor.mode = JetCursor::Mode::Scan;
    const jet::Database& engine = table.module->engine();
    cursor.scan.emplace(keepPages ? engine.scanKeepingPages(*table.table) : engine.scan(*table.table));
    // xFilter has to leave the cursor on its first row or at the end, so the scan moves once here.
    // Any equality must therefore be set before startScan() is called.
    advanceScan(cursor);
}

namespace {

int closeCursor(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<JetCursor*>(base);
    reset(*cursor);
    delete cursor;
    return SQLITE_OK;
}

// Reads every row (filling the cache on the way when it may) and sorts them; rows equal in every
// term keep their storage order.
void startSortedScan(JetCursor& cursor, std::string_view plan) {
    JetTable& table = cursor.owner();
    const std::vector<OrderTerm> terms = parseSortedScan(plan);
    // Pages are kept because the sorted rows are handed out by going back to rows already passed.
    startScan(cursor, true);
    // Reading to the end also ends any filling, so columnValue() takes the columns of sorted rows
    // from the scan and not from the last cached row.
    while (!cursor.atEnd) {
        advanceScan(cursor);
    }
    cursor.order = sortRows(*cursor.scan, terms, table.kinds);
    cursor.mode = JetCursor::Mode::Sorted;
    cursor.sortedAt = 0;
    // An empty table has no row to go back to; eof() is then true at once, as 0 >= 0.
    if (!cursor.order.empty()) {
        cursor.scan->revisit(cursor.order.front());
    }
}

// The equality value of a plan as an integer; nullopt when no integer can equal it.
std::optional<std::int64_t> integerOperand(sqlite3_value* value) {
    // SQLite first tries to read text as a number, so '12' arrives as the integer 12. Null, blobs
    // and other text end in the default case.
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(value);
        // The bounds keep the cast within the 64-bit range, where it is defined, and also turn
        // away NaN. Casting back tests for a whole number: 3.0 gives 3, while 3.5 becomes 3.0 and
        // is refused.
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
            // reset() has emptied `matches`, so eof() is true whatever `match` holds. The cursor
            // is counted all the same, because reset() will subtract it.
            cursor.mode = JetCursor::Mode::Lookup; // no row can match
            ++table.lookupsOpen;
            return SQLITE_OK;
        }
        // The stamp of the file is fetched last, and only for a cache that is otherwise usable.
        const bool cacheCurrent =
            table.cache.complete && table.cache.stamp.known && table.cache.stamp == stampOf(table.module->path());
        // Without a current cache the equality is answered by a scan that may fill it, so that a
        // later lookup can be served from memory.
        if (!cacheCurrent) {
            cursor.equalColumn = column;
            cursor.equalValue = *value;
            startScan(cursor);
            return SQLITE_OK;
        }
        cursor.mode = JetCursor::Mode::Lookup;
        // Counted together with the mode, before the search that could throw; reset() then
        // balances the count after a failure too.
        ++table.lookupsOpen;
        cursor.match = 0;
        // The cache is searched by slot, not by table column. The row numbers are copied into the
        // cursor, which steps through them by `match`.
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
            // The reader stands on the row just left; if it were kept, lookupReader() would return
            // that row's columns for the new one.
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

// The mode decides before atEnd is looked at: a sorted cursor has atEnd set from the start, since
// its scan has passed every row.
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

// Cached rowids were made by the same rowidOf() from the same locations, so a row has one rowid
// under all plans, and lookupReader() can turn it back into a location.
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
    // Opened on the first request for a column outside the cache and kept until next(). Finding
    // the row takes a scan from the start of the table, so a lookup that asks for integer columns
    // alone is far cheaper.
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
        // The cache named this location, but the scan found no row there. Failing is better than
        // handing out the columns of some other row.
        throw Error(table.table->fileName + ": a row of table '" + table.table->name +
                    "' is gone; another program changed the file");
    }
    return *cursor.reader;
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
        // SQLite must copy the bytes, as `value` ends with this block.
        sqlite3_result_blob64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        return;
    }
    case ColumnKind::Text:
    case ColumnKind::DisplayText:
        // The display text is appended, so the last column's text has to go first. The scratch
        // string is reused for the next column, hence the copy that SQLITE_TRANSIENT asks for.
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
        // No result is set on purpose: xUpdate can then recognise the untouched column with
        // sqlite3_value_nochange().
        return SQLITE_OK;
    }
    try {
        const auto column = static_cast<std::size_t>(index);
        const int slot = table.slotOf[column];
        // Integer columns come from memory in two cases: a lookup reads its matched row, and a
        // filling scan reads the row it has just appended, which is the last one.
        if (slot >= 0 && (cursor.mode == JetCursor::Mode::Lookup || cursor.filling)) {
            const RowCache& cache = table.cache;
            const std::size_t row =
                cursor.mode == JetCursor::Mode::Lookup ? cursor.matches[cursor.match] : cache.rowCount() - 1;
            // Cells lie row after row: with a width of 3, slot 1 of row 2 is cell 2 * 3 + 1 = 7.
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

sqlite3_module makeModule() {
    // Value-initialised, so the methods not set below are null, which tells SQLite that the module
    // does without them.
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

// SQLite keeps a pointer to this structure for as long as the module is registered, so it needs
// static storage.
const sqlite3_module JetModule = makeModule();

} // namespace

} // namespace varzelun::database::jettable

namespace varzelun::database {

using jettable::JetTable;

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
        // SQLite reserves names with this prefix for itself. The skipped table still uses up its
        // index, so `i` keeps matching m_tableNames.
        if (name.size() >= 7 && jet::equalsIgnoringCase(std::string_view(name).substr(0, 7), "sqlite_")) {
            continue;
        }
        // SQLite keeps the raw address of the pair. Each is allocated on its own, so it stays put
        // when the vector grows, and with no destructor registered it belongs to this object,
        // which must outlive the use of its tables.
        auto& entry = m_tableEntries.emplace_back(std::make_unique<std::pair<JetTableModule*, std::size_t>>(this, i));
        if (sqlite3_create_module_v2(db, name.c_str(), &jettable::JetModule, entry.get(), nullptr) != SQLITE_OK) {
            throw Error(sqlite3_errmsg(db));
        }
    }
}

// Finds only tables that SQLite has connected and not yet disconnected; null for the others. The
// cast is valid because connectTable() stores JetTable pointers in the list.
void* JetTableModule::findOpenTable(std::string_view name) const {
    for (void* open : m_openTables) {
        if (jet::equalsIgnoringCase(static_cast<JetTable*>(open)->table->name, name)) {
            return open;
        }
    }
    return nullptr;
}

std::exception_ptr JetTableModule::takeError() {
    auto error = std::move(m_error);
    // Clears the stored exception, so a second call returns null and an old failure is not
    // reported for a later statement.
    m_error = nullptr;
    return error;
}

} // namespace varzelun::database
