// The four system tables the engine creates in every database (MSysObjects, MSysACEs, MSysQueries,
// MSysRelationships) and the rows the writer puts in the first two: the catalog, which lists the
// engine's containers and every table, and the permissions on those objects.
#pragma once

#include "RowEncoder.h"
#include "TableLayout.h"

#include <vector>

namespace varzelun::jet::writer {

// The system tables laid out as the engine defines them, with their TDEFs on pages 2 to 5, in this
// order: MSysObjects, MSysACEs, MSysQueries, MSysRelationships.
std::vector<TableLayout> systemTables();

// MSysObjects' rows: the containers, the database object, the system tables and then `userTables`
// (catalog id = TDEF page), all created at `created` (days since 1899-12-30).
std::vector<std::vector<RowValue>> catalogRows(const std::vector<TableLayout>& systemTables,
                                               const std::vector<const TableLayout*>& userTables, double created);

// MSysACEs' rows: the engine's own rights on its objects, then full rights on each of `userTables`
// for every SID that holds rights on the Tables container.
std::vector<std::vector<RowValue>> permissionRows(const std::vector<const TableLayout*>& userTables);

} // namespace varzelun::jet::writer
