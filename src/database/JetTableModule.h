// The SQLite virtual-table module "jet": every user table of the Jet file appears to SQL under its
// own name, with its columns (integers as INTEGER, text as TEXT COLLATE JETGENERAL). SQL reaches the
// engine only through a table cursor: scan the rows, read a column, and update one column in place.
//
// Writes: only the one column the owner names (the card database names `ltime` of `book`) can
// change, through jet::Database::setIntegers with the row's location, its key (`ID`, else a
// one-column integer primary key) and the value the row cache holds for the column, so that a row
// that changed since it was read fails instead of changing another row or losing another program's
// write (a row that moved is found again by its key where a unique index allows it). Any other
// change (another column, an insert, a delete, a value that is not an integer or outside the
// column's range) fails before anything is written. Many updates at once go through writeByKeys():
// checked together and written one write per page. An answer's update goes through writeByKey(),
// which reads the row's value within the engine's change and builds on it, so that it is not refused
// when another program changed the value.
//
// Tables are opened when a statement first names them, so a table the engine cannot read fails
// only the statements that use it.
//
// ORDER BY on the table's own columns is done by the module (SortedScan.h): it reads every row once,
// keeping the table's pages, sorts them by their Jet index keys (rows with equal keys keep their
// storage order) and reads them again from the kept pages in that order, so SQLite needs no sorter
// of its own. A data set whose statement reads a whole table (`SELECT * FROM t [ORDER BY ...]`,
// PlainSelect.h) skips SQLite's stepping altogether: snapshot() does the same read and sort and
// hands over the kept pages and the order (TableSnapshot), whose values are decoded only when shown.
//
// Equality on an integer column (`WHERE id = ?`) is answered from a per-table cache of every row's
// location and integer values, filled by the last full scan and kept current by this module's own
// writes. The cache is dropped when the file's size or modification time shows that another
// program wrote to it; the lookup then scans the table again. A write made by another program
// within one tick of the modification time goes unseen by that test; the key and value checks of
// every write catch it, and a failed write drops the cache.
#pragma once

#include "PlainSelect.h"
#include "SqlColumns.h"
#include "TableSnapshot.h"

#include "database/Connection.h"
#include "jet/Database.h"
#include "jet/LargeAllocator.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace varzelun::database {

// The one column SQL updates may write; none when `table` is empty.
struct WritableColumn {
    std::string table;
    std::string column;
};

class JetTableModule {
public:
    JetTableModule(jet::Database& engine, std::string path, WritableColumn writable);
    ~JetTableModule();
    JetTableModule(const JetTableModule&) = delete;
    JetTableModule& operator=(const JetTableModule&) = delete;

    // Registers one table per user table of the file on `db` (a table whose name SQLite reserves,
    // "sqlite_...", is left out); each is opened when a statement first names it.
    void install(sqlite3* db);

    // Many updates of the writable column at once, without a statement each: the rows whose key
    // column holds `key` get `value` (nullopt: null), in order, each checked against the row's key
    // and the value the row cache holds, and written one write per page (jet::Database::setIntegers).
    // Stops at the first key that no row holds and returns its place (values.size() when every key
    // was found); the changes before it are written. A failing check throws, with the changes before
    // it written; a value out of the column's range throws the engine's message after the values
    // before it are written. `written`, when given, says how many values were written, also when it
    // throws.
    std::size_t writeByKeys(std::span<const KeyedValue> values, std::size_t* written = nullptr);
    // Sets the writable column of the rows whose key column holds `key` to `value`, or, with
    // `addToCurrent`, raises it by `value` from what the file holds at the moment of the write (null
    // counting as 0), through jet::Database::updateIntegerByKey: a value another program wrote since
    // the rows were read is built on, not refused. False, with nothing written, when no row holds the
    // key (another program removed it). The row cache follows the write.
    bool writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent);

    // The result of `select` (a table SQL has opened, so a statement naming it was prepared), read
    // now: its rows in the same order and with the same texts as the statement would give through
    // SQL, and the full scan fills the row cache as SQL's would. Every column of every row is
    // checked on the way, so that reading the snapshot later cannot fail. nullptr when the snapshot
    // cannot stand for the statement: a table not open or with long values (Memo, OLE: they are
    // read from the file when asked for), or a column it lacks. Engine failures throw.
    std::unique_ptr<TableSnapshot> snapshot(const PlainSelect& select);

    // The exception that made the last failing callback fail, if any; taking it clears it.
    std::exception_ptr takeError();
    void clearError() { m_error = nullptr; }

    // For the callbacks.
    jet::Database& engine() const { return m_engine; }
    const std::string& path() const { return m_path; }
    const WritableColumn& writable() const { return m_writable; }
    void setError(std::exception_ptr error) { m_error = std::move(error); }
    // Names of the tables as install() registered them, by table number.
    const std::vector<std::string>& tableNames() const { return m_tableNames; }
    // The tables SQLite has opened, as their callbacks know them.
    std::vector<void*>& openTables() { return m_openTables; }

private:
    void* findOpenTable(std::string_view name) const; // a JetTable, or nullptr
    // writeByKeys() through the row cache, filled for it when it does not stand for the file.
    std::size_t writeByKeysCached(std::span<const KeyedValue> values, std::size_t* written);
    // The JetTable of the writable table, opened when no statement has opened it; throws unless it
    // has the writable column, holding integers, and an integer key column.
    void* writableTable();

    jet::Database& m_engine;
    std::string m_path;
    WritableColumn m_writable;
    std::vector<std::string> m_tableNames;
    std::vector<std::unique_ptr<std::pair<JetTableModule*, std::size_t>>> m_tableEntries;
    std::exception_ptr m_error;
    sqlite3* m_db = nullptr;
    std::vector<void*> m_openTables;
};

} // namespace varzelun::database
