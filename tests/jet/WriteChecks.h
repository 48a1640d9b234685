// What every test of writes to an existing file checks: our reader gives the expected rows, mdbtools
// (mdb-export) reads every table, and the independent oracle's `check` finds nothing wrong. Also test
// decks made by the oracle's `create` for layouts the project's writer does not make.
#pragma once

#include "JetTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace varzelun::jet::testing {

using Rows = std::vector<std::vector<std::string>>; // dumpTable's display texts

// Why the outside checks cannot run ("" when they can): for GTEST_SKIP.
std::string missingCheckers();

// Writes the oracle's deck for `json` to `path`; throws when the oracle fails.
void createWithOracle(const std::string& path, const std::string& json);

// `rows` sorted, for comparing the rows of a table without regard to the order a scan gives them:
// storage order, in which a row added later may come before older ones (it took their room).
Rows sorted(Rows rows);

// Our reader gives the rows of `expected` for each table named there (in any order) and the
// oracle's dump the same rows in the same order; mdb-export reads every user table with as many
// records as our reader; the oracle's check prints exactly "ok" (no warning about a stale row count
// either). Adds a failure for each difference.
void expectSound(const std::string& path, const std::map<std::string, Rows>& expected);

// Tables "book" (primary key on ID, an index on Rank) and "loose" (no index), both ID Long,
// Word Text(50), ltime Long, Rank Long, with the rows {n, "word n", 10n, n} for n = 1 to `rows`,
// written to `path`, which is returned.
std::string keyedTables(const std::string& path, std::int64_t rows);

// Where the row of `table` whose first column holds `id` lies; throws when no row does.
RowLocation findById(const Database& database, const Table& table, std::int64_t id);

} // namespace varzelun::jet::testing
