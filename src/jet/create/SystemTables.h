// The four system tables the engine creates in every database (MSysObjects, MSysACEs, MSysQueries,
// MSysRelationships) and the rows the writer puts in the first two: the catalog, which lists the
// engine's containers and every table, and the permissions on those objects.
#pragma once

#include "TableLayout.h"
#include "jet/Database.h"

#include <vector>

namespace varzelun::jet::writer {

// The system tables laid out as the engine defines them, with their TDEFs on pages 2 to 5, in this
// order: MSysObjects, MSysACEs, MSysQueries, MSysRelationships.
std::vector<TableLayout> systemTables();

// MSysObjects' rows of the engine's own objects: the containers, the database object and the
// system tables (catalog id = TDEF page), created at `created` (days since 1899-12-30).
std::vector<std::vector<Value>> engineCatalogRows(const std::vector<TableLayout>& systemTables, double created);
// The MSysObjects row of a user table.
std::vector<Value> tableCatalogRow(const TableLayout& table, double created);

// MSysACEs' rows: the engine's own rights on its objects.
std::vector<std::vector<Value>> enginePermissionRows();
// Full rights on a user table for every SID that holds rights on the Tables container.
std::vector<std::vector<Value>> tablePermissionRows(const TableLayout& table);

} // namespace varzelun::jet::writer
