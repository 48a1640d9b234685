// The long values (Memo, OLE) of one table's rows in an existing file, staged through the pager:
// storing a value in its row or in long-value (LVAL) rows, and deleting those rows again. RowWriter
// keeps one for each write.
//
//   LongValueRows longValues(db, pager, table);
//   const auto field = longValues.store(column, bytes, rowLength); // the row's field: header, maybe the data
//   longValues.free(column, field);                                // the value was replaced or deleted
//
// Layout choices, where Jet leaves room:
//   - a value of at most 64 bytes stays in the row while the row fits, one of at most 4076 bytes
//     takes one long-value row, a longer one a chain of rows of at most 4072 bytes each;
//   - long-value rows are placed and deleted as RowPages.h says, on the pages of the column's maps
//     (Column::longValuePagesMap and longValueFreeSpaceMap); a column whose definition lists no maps
//     gets new pages of its own, which are in no map but the global one. A page that loses its last
//     long-value row leaves the maps of every Memo and OLE column of the table and is freed.
#pragma once

#include "RowPages.h"

#include <map>
#include <string>
#include <vector>

namespace varzelun::jet {

// The longest row a table holds, leaving room for the page header and one directory entry.
inline constexpr std::size_t MaxRowLength = 4060;

class LongValueRows {
public:
    LongValueRows(Database::Impl& db, Pager& pager, const Table& table);

    // Stores `data` (the value's bytes as encodeField gives them) as the long value of `column`;
    // returns the field the row holds. `rowLength`: the row's length with a 12-byte header in the
    // value's place. Throws varzelun::Error when the value is too long for any long value.
    std::vector<std::uint8_t> store(const Column& column, const std::string& data, std::size_t rowLength);
    // Deletes the long-value rows the field `field` of `column` names (nothing for a value in the row).
    // Throws BadFileError when the field or a row it names is malformed.
    void free(const Column& column, const std::vector<std::uint8_t>& field);

private:
    RowPages& pagesOf(const Column& column);

    Database::Impl& m_db;
    Pager& m_pager;
    const Table& m_table;
    std::map<std::uint16_t, RowPages> m_pages; // by column number
    std::vector<RowPages::Home> m_mapped;      // the columns' homes that have maps
};

} // namespace varzelun::jet
