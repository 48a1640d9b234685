// Finding a row by its key through a unique index on just the key's column. A write uses it when the
// row a scan named no longer holds the key there: another program may have moved the row (deleted it
// and added it again, say), and the index entry names the row's slot as it is now.
//
//   if (const auto found = findByUniqueKey(db, table, idColumn, Value::ofInteger(7))) {
//       // *found is the slot the index names for ID 7: check that the row there holds ID 7
//   }
#pragma once

#include "DatabaseImpl.h"

#include <optional>

namespace varzelun::jet {

// The index of `table` that finds a row by its column `column` alone: the primary key when it is on
// just that column, else the first unique index on just that column; nullptr when there is none.
const Index* uniqueIndexOn(const Table& table, std::size_t column);

// The row that uniqueIndexOn(table, column) names for `key`, by a descent from the index's root and,
// past an empty leaf, along the chain of leaves. Pages are read through `db`, so the pages a change
// under way has staged are the ones seen. Returns nullopt when there is no such index, `key` is null
// or not a value of the column's type, or the index has no entry for it. The row is not read: the
// caller checks that it holds the key. Throws BadFileError when an index page is malformed, belongs
// to another table or is reached twice.
std::optional<RowLocation> findByUniqueKey(const Database::Impl& db, const Table& table, std::size_t column,
                                           const Value& key);

} // namespace varzelun::jet
