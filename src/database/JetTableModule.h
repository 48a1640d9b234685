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
// checked together and written one write per page.
//
// Tables are opened when a statement first names them, so a table the engine cannot read fails
// only the statements that use it.
//
// ORDER BY on the table's own columns is done by the module (SortedScan.h): it reads every row once,
// keeping the table's pages, sorts them by their Jet index keys (rows with equal keys keep their
// storage order) and reads them again from the kept pages in that order, so SQLite needs no sorter
// of its own.
//
// Equality on an integer column (`WHERE id = ?`) is answered from a per-table cache of every row's
// location and integer values, filled by the last full scan and kept current by this module's own
// writes. The cache is dropped when the file's size or modification time shows that another
// program wrote to it; the lookup then scans the table again. A write made by another program
// within one tick of the modification time goes unseen by that test; the key and value checks of
// every write catch it, and a failed write drops the cache.
#pragma once

#include "database/Connection.h"
#include "jet/Database.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
    // it written.
    std::size_t writeByKeys(std::span<const KeyedValue> values);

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
