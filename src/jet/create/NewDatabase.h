// New databases, made by the change path: the empty file holds the system tables' definitions and
// nothing else; the engine's catalog rows and permissions, each user table (its definition, usage
// maps and empty index roots, with its catalog row and permissions) and every row are then written
// through the pager, by the same row, long-value, usage-map and index writers that change existing
// files.
//
//   writeEmptyDatabase(file, created);              // pages 0 to 13, see NewDatabase.cpp
//   auto db = Database::open(std::move(file), name, OpenMode::ReadWrite);
//   NewTables tables(impl); tables.addSystemRows(pager, created); tables.create(pager, layout, created);
#pragma once

#include "DatabaseImpl.h"
#include "TableLayout.h"

namespace varzelun::jet {

class File;
class Pager;

namespace writer {

// Writes the empty database to `file`, which must be empty: the header (created at `created`, days
// since 1899-12-30), the global usage map (page 1), the four system tables' definitions (pages 2
// to 5) with their usage maps and an empty root page for each index.
void writeEmptyDatabase(File& file, double created);

// Writes the catalog and permissions of a new database, opened on the empty file: the engine's own
// rows first (its containers, the database object, the system tables), then those of each table it
// creates. Keeps the two system tables' definitions for the index writers that follow their rows.
class NewTables {
public:
    explicit NewTables(Database::Impl& db);
    // The engine's rows. First write of the change that fills a new file.
    void addSystemRows(Pager& pager, double created);
    // Adds `table` (laid out by layOut) to the database the pager changes: its definition on a new
    // page (table.tdefPage is set), usage maps on a new usage-map page, an empty root page per
    // index, its catalog row and permissions. The database's catalog lists it from then on.
    void create(Pager& pager, TableLayout& table, double created);

private:
    Database::Impl& m_db;
    Table m_objects;
    Table m_aces;
};

} // namespace writer
} // namespace varzelun::jet
