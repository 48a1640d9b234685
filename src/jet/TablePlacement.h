// A table's rows as the writer places them: each row encoded onto the table's data pages, its long
// values onto the long-value pages of their columns, and its key in every index of the table kept
// as an index entry for the index trees written at the end.
//
//   TablePlacement placement(image, table);
//   placement.place(row);        // throws for a taken key or a row that is too long
//   placement.entries()[0];      // the first index's entries, to sort and hand to writeIndex()
#pragma once

#include "LongValueWriter.h"
#include "RowEncoder.h"
#include "TableLayout.h"
#include "WriterPages.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace varzelun::jet::writer {

class TablePlacement {
public:
    TablePlacement(PageImage& image, const TableLayout& table);

    // Places `row`, one value per column. Throws varzelun::Error, placing nothing, for a key that a
    // unique index already holds or a row that is too long.
    void place(const std::vector<RowValue>& row);

    std::size_t rowCount() const { return m_rowCount; }
    const RowPlacer& rows() const { return m_rows; }
    const std::vector<LongValueWriter>& longValues() const { return m_longValues; }
    // Per index of the table, one entry per row in the order placed.
    const std::vector<std::vector<IndexEntry>>& entries() const { return m_entries; }

private:
    bool taken(std::size_t index, const std::string& key);

    const TableLayout& m_table;
    RowPlacer m_rows;
    RowEncoder m_encoder;
    std::vector<LongValueWriter> m_longValues;
    std::vector<std::vector<IndexEntry>> m_entries;
    std::vector<std::string> m_keys;
    std::vector<std::unordered_set<std::string>> m_seen;
    std::size_t m_rowCount = 0;
};

} // namespace varzelun::jet::writer
