// Snapshots of whole tables (TableSnapshot.h): JetTableModule::snapshot() reads and sorts a table as
// SQL would, and TableSnapshot decodes its values when a data set shows them.
#include "TableSnapshot.h"

#include "JetTable.h"
#include "JetTableModule.h"
#include "SortedScan.h"

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace varzelun::database {

namespace {

// The text a data set shows for the column: the result as SQL would give it, in a data set's words.
void appendCellText(const jet::TableCursor& row, std::size_t column, ColumnKind kind, std::string& out) {
    // A null appends nothing, so in `out` it looks the same as an empty text; integer() tells null
    // apart with nullopt.
    if (row.isNull(column)) {
        return;
    }
    switch (kind) {
    case ColumnKind::Integer:
        appendIntegerText(row.value(column).integer, out);
        return;
    case ColumnKind::Real:
        appendRealText(row.value(column).real, out);
        return;
    case ColumnKind::Blob:
        out += row.value(column).bytes;
        return;
    case ColumnKind::Text:
    case ColumnKind::DisplayText:
        row.appendDisplayText(column, out);
        return;
    }
}

} // namespace

// Returns nullptr when the table isn't found, has a Memo or Ole column, or is ordered by a name it
// lacks; the caller then has to run the statement through SQL. Failures while reading or sorting
// are thrown instead.
std::unique_ptr<TableSnapshot> JetTableModule::snapshot(const PlainSelect& select) {
    auto* table = static_cast<jettable::JetTable*>(findOpenTable(select.table));
    if (table == nullptr) {
        return nullptr;
    }
    const jet::Table& definition = *table->table;
    for (const jet::Column& column : definition.columns) {
        if (column.type == jet::ColumnType::Memo || column.type == jet::ColumnType::Ole) {
            return nullptr;
        }
    }
    std::vector<OrderTerm> terms;
    for (const PlainSelect::Term& term : select.order) {
        const auto column = definition.findColumn(term.column);
        if (!column) {
            return nullptr;
        }
        terms.push_back({*column, term.descending});
    }
    jettable::JetCursor cursor;
    cursor.pVtab = table;
    try {
        jettable::startScan(cursor, true);
        while (!cursor.atEnd) {
            // Touching each column of each row here makes a damaged row fail while the snapshot is
            // being made, not later when a data set asks for its text. The scan must also reach
            // its end, because passed() and sortRows cover only the rows already read.
            for (std::size_t column = 0; column < definition.columns.size(); ++column) {
                static_cast<void>(cursor.scan->isNull(column)); // throws for a value that lies outside its row
            }
            jettable::advanceScan(cursor);
        }
        jet::LargeVector<std::uint32_t> order;
        // `order` maps a result row to a storage row: without terms three rows give 0, 1, 2, while
        // a sort giving 2, 0, 1 shows storage row 2 first.
        if (terms.empty()) {
            order.resize(cursor.scan->passed());
            std::iota(order.begin(), order.end(), std::uint32_t{0});
        } else {
            order = sortRows(*cursor.scan, terms, table->kinds);
        }
        // The cursor with its kept pages moves into the snapshot and the kinds are copied, so
        // resetting the local cursor afterwards takes nothing from it.
        auto snapshot = std::make_unique<TableSnapshot>(std::move(*cursor.scan), std::move(order), table->kinds);
        jettable::reset(cursor);
        return snapshot;
    } catch (...) {
        jettable::reset(cursor);
        throw;
    }
}

TableSnapshot::TableSnapshot(jet::TableCursor rows, jet::LargeVector<std::uint32_t> order,
                             std::vector<ColumnKind> kinds)
    : m_rows(std::move(rows)), m_order(std::move(order)), m_kinds(std::move(kinds)) {}

// `row` must be below rowCount(). m_current starts at the largest size_t, so the first call does
// position the cursor; further columns of the same row then cost no revisit.
void TableSnapshot::moveTo(std::size_t row) {
    if (row != m_current) {
        revisitInOrder(m_rows, m_order, row);
        m_current = row;
    }
}

// Meaningful only where holdsIntegers(column) is true, since the kind isn't checked here.
std::optional<std::int64_t> TableSnapshot::integer(std::size_t row, std::size_t column) {
    moveTo(row);
    return m_rows.isNull(column) ? std::nullopt : std::optional<std::int64_t>(m_rows.value(column).integer);
}

void TableSnapshot::appendText(std::size_t row, std::size_t column, std::string& out) {
    moveTo(row);
    appendCellText(m_rows, column, m_kinds[column], out);
}

} // namespace varzelun::database
