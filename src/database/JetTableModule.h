// The SQLite virtual-table module "jet": every user table of the Jet file appears to SQL under its
// own name, with its columns (integers as INTEGER, text as TEXT COLLATE JETGENERAL). SQL reaches the
// engine only through a table cursor: scan the rows, read a column, and update one column in place.
//
// Writes: only `ltime` of `book` can change, through jet::Database::setInteger with the row's
// location and its key (`ID`), so a row that moved since it was read fails instead of changing
// another row. Any other change (another column, an insert, a delete, a value that is not an
// integer or outside the column's range) fails before anything is written.
//
// ORDER BY on the table's own columns is done by the module: it reads the rows whole and sorts them
// (rows equal in every term keep their storage order), so SQLite needs no sorter of its own.
//
// Equality on an integer column (`WHERE id = ?`) is answered from a per-table cache of every row's
// location and integer values, filled by the last full scan and kept current by this module's own
// writes. The cache is dropped when the file's size or modification time shows that another
// program wrote to it; the lookup then scans the table again.
#pragma once

#include "jet/Database.h"

#include <exception>
#include <string>

struct sqlite3;

namespace varzelun::database {

class JetGeneralCollation;

class JetTableModule {
public:
    static constexpr const char* WritableTable = "book";
    static constexpr const char* WritableColumn = "ltime";

    // `collation` orders text columns; it must outlive the module.
    JetTableModule(jet::Database& engine, std::string path, const JetGeneralCollation& collation);

    // Registers the module on `db` and creates one virtual table per user table of the file (a
    // table whose name SQLite reserves, "sqlite_...", is left out).
    void install(sqlite3* db);

    // The exception that made the last failing callback fail, if any; taking it clears it.
    std::exception_ptr takeError();
    void clearError() { m_error = nullptr; }

    // For the callbacks.
    jet::Database& engine() const { return m_engine; }
    const std::string& path() const { return m_path; }
    const JetGeneralCollation& collation() const { return m_collation; }
    void setError(std::exception_ptr error) { m_error = std::move(error); }

private:
    jet::Database& m_engine;
    std::string m_path;
    const JetGeneralCollation& m_collation;
    std::exception_ptr m_error;
};

} // namespace varzelun::database
