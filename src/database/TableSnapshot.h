// A whole table read once for a data set, handed out without SQL: JetTableModule::snapshot() makes it.
#pragma once

#include "SqlColumns.h"

#include "jet/Database.h"
#include "jet/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::database {

// The rows of one whole table with every column, in an order: what `SELECT * FROM t [ORDER BY ...]`
// returns, served without SQL (JetTableModule::snapshot). The rows were read once by a cursor that
// keeps the table's pages, a copy that later writes do not change, and each value is decoded when
// asked for. It must not outlive the engine.
class TableSnapshot {
public:
    TableSnapshot(jet::TableCursor rows, jet::LargeVector<std::uint32_t> order, std::vector<ColumnKind> kinds);

    std::size_t rowCount() const { return m_order.size(); }
    std::size_t columnCount() const { return m_kinds.size(); }
    // The text of `column` (in table order) on `row`, as a data set shows it (DataSet::fieldText):
    // integers in plain decimal, real numbers with up to 15 significant digits, text and bytes as
    // they are, nothing for null.
    void appendText(std::size_t row, std::size_t column, std::string& out);
    // Whether `column` holds whole numbers (its texts are their decimals), and its value on `row`
    // when it does: nullopt for null.
    bool holdsIntegers(std::size_t column) const { return m_kinds[column] == ColumnKind::Integer; }
    std::optional<std::int64_t> integer(std::size_t row, std::size_t column);

private:
    // Puts m_rows on `row` of the order, unless it is there already.
    void moveTo(std::size_t row);

    jet::TableCursor m_rows;
    jet::LargeVector<std::uint32_t> m_order;
    std::vector<ColumnKind> m_kinds;
    std::size_t m_current = static_cast<std::size_t>(-1); // the row m_rows is on
};

} // namespace varzelun::database
