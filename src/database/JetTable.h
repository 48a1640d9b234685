// The virtual table of one Jet table and its cursor, as the module's reads (JetTableModule.cpp),
// writes (JetTableWrites.cpp) and snapshots (TableSnapshot.cpp) share them. Only those files use it.
#pragma once

#include "JetTableModule.h"
#include "RowCache.h"
#include "SqlColumns.h"

#include "jet/Database.h"
#include "jet/LargeAllocator.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::database::jettable {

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

struct JetCursor : sqlite3_vtab_cursor {
    enum class Mode { Scan, Lookup, Sorted };
    Mode mode = Mode::Scan;
    // Scan: storage order, optionally only the rows whose integer column `equalColumn` holds `equalValue`.
    std::optional<jet::TableCursor> scan;
    bool atEnd = true;
    bool filling = false;        // this scan appends its rows to the cache
    bool fillingBounded = false; // and stops, letting the cache go, when it passes the budget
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

// Keeps the exception being handled as the module's error and gives its text to SQLite as the
// table's message; returns SQLITE_ERROR. Call it only inside a catch block.
int fail(sqlite3_vtab* vtab, JetTableModule& module);

// Ends whatever the cursor was doing and lets go of what it held.
void reset(JetCursor& cursor);

// Moves the scan to its next row that meets its equality, if it has one.
void advanceScan(JetCursor& cursor);

// Starts a scan in storage order; it fills the cache unless another cursor fills it or reads it, or,
// when `withinBudget`, the table is larger than the cache's budget (jet::budget::RowCacheBytes).
// `keepPages`: a scan that can go back to the rows it passed.
void startScan(JetCursor& cursor, bool keepPages = false, bool withinBudget = true);

// xUpdate: an UPDATE of the writable column of existing rows (JetTableWrites.cpp).
int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* insertedRowid);

} // namespace varzelun::database::jettable
