// The integrity check of a database, as SQLite's PRAGMA integrity_check is its library's: every
// structure the engine can hold against another, read in one read transaction, each fault described
// in a sentence for the user. It changes nothing and knows nothing of what the tables mean; a
// program checks its own tables' contents after it.
//
//   const auto reading = db->readTransaction();     // the caller's own checks in the same state
//   const jet::IntegrityReport report = jet::checkIntegrity(*db);
//   for (const std::string& finding : report.findings()) { std::printf("  - %s\n", finding.c_str()); }
//   if (report.sound()) { ... }
//
// What it holds against what:
//   1. every page a structure names against the end of the file (Database::pageNamedPastEnd);
//   2. for each table in catalog order, each index against the rows: every row has its entry (but
//      for a row whose key is all null in an index that leaves such rows out), every entry names a
//      row and holds that row's key, no two rows of a unique index hold one key (keys with a null
//      may repeat), and the tree walks strictly (IndexCursor::requireSoundTree: entries in order,
//      no empty page, page chains that agree, intermediate entries that are their child's last);
//   3. then each long value (Memo, OLE) of that table, its chain of LVAL rows followed to its end.
#pragma once

#include "jet/Database.h"

#include <optional>
#include <string>
#include <vector>

namespace varzelun::jet {

struct IntegrityReport {
    // Step 1: at most one finding, "The card database is damaged: table 'payam' names page 25 (the
    // map of its pages), past the end of the file (25 pages). No change can be made to it.", or
    // "The pages the card database's structures name cannot be checked: " and the error's message
    // (which, as every message of the engine, may end without a full stop).
    std::vector<std::string> pages;
    // Steps 2 and 3, table by table, e.g. "The index 'ltime' of table book does not match its rows (1
    // rows without an entry, 0 entries with another key than their row's, 0 entries for no row)." or
    // "The index 'ltime' of table book is damaged: " and the walk's message.
    std::vector<std::string> tables;
    // The message of a read that ended steps 2 and 3 before their end (the catalog or a table's
    // definition could not be read): `tables` holds what was found before it. nullopt otherwise.
    std::optional<std::string> stopped;

    bool sound() const { return pages.empty() && tables.empty() && !stopped; }
    // Everything found, in the order above, `stopped` last.
    std::vector<std::string> findings() const;
};

// Runs the check under a read transaction of its own (inside the caller's, when there is one).
// Faults of the file are findings, never exceptions; throws only as readTransaction() does, and
// varzelun::InternalError for a broken invariant of the engine's own code.
IntegrityReport checkIntegrity(const Database& database);

} // namespace varzelun::jet
