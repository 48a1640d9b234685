#include "KeptRows.h"

#include "TableSnapshot.h"

#include "jet/Error.h"

namespace varzelun::database {

namespace {

// The text a data set shows for a value of a column of `kind`, as TableSnapshot gives it.
void appendValueText(const jet::Value& value, ColumnKind kind, std::string& out) {
    if (value.isNull()) {
        return;
    }
    switch (kind) {
    case ColumnKind::Integer:
        appendIntegerText(value.integer, out);
        return;
    case ColumnKind::Real:
        appendRealText(value.real, out);
        return;
    case ColumnKind::Blob:
        out += value.bytes;
        return;
    case ColumnKind::Text:
    case ColumnKind::DisplayText:
        out += value.kind == jet::Value::Kind::Text ? value.text : value.displayText();
        return;
    }
}

} // namespace

KeptRows::KeptRows(const jet::Database& engine, TableSnapshot& rows, std::span<const std::size_t> kept,
                   std::size_t keyColumn)
    : m_engine(engine), m_table(rows.table()), m_slotOf(m_table.columns.size(), -1), m_keyColumn(keyColumn),
      m_width(kept.size()) {
    for (const jet::Column& column : m_table.columns) {
        m_kinds.push_back(kindOf(column.type));
    }
    for (std::size_t slot = 0; slot < kept.size(); ++slot) {
        if (m_kinds[kept[slot]] != ColumnKind::Integer) {
            throw InternalError("a data set keeps column '" + m_table.columns[kept[slot]].name +
                                "', which does not hold integers");
        }
        m_slotOf[kept[slot]] = static_cast<int>(slot);
    }
    if (!isKept(keyColumn)) {
        throw InternalError("a data set keeps columns without their key");
    }
    const std::size_t count = rows.rowCount();
    m_values.reserve(count * m_width);
    m_nulls.reserve(count * m_width);
    m_pages.reserve(count);
    m_slots.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const jet::RowLocation where = rows.location(row);
        m_pages.push_back(where.page);
        m_slots.push_back(where.slot);
        for (const std::size_t column : kept) {
            const std::optional<std::int64_t> value = rows.integer(row, column);
            m_values.push_back(static_cast<std::int32_t>(value.value_or(0)));
            m_nulls.push_back(!value.has_value());
        }
    }
    m_texts.resize(m_table.columns.size());
}

std::optional<std::int64_t> KeptRows::integer(std::size_t row, std::size_t column) const {
    const std::size_t cell = row * m_width + static_cast<std::size_t>(m_slotOf[column]);
    return m_nulls[cell] ? std::nullopt : std::optional<std::int64_t>(m_values[cell]);
}

void KeptRows::appendText(std::size_t row, std::size_t column, std::string& out) {
    if (isKept(column)) {
        if (const auto value = integer(row, column)) {
            appendIntegerText(*value, out);
        }
        return;
    }
    read(row);
    out += m_texts[column];
}

bool KeptRows::gone(std::size_t row) {
    read(row);
    return m_readGone;
}

std::optional<jet::RowLocation> KeptRows::findByKey(std::int64_t key) const {
    const jet::Value wanted = jet::Value::ofInteger(key);
    for (const jet::Index& index : m_table.indexes) {
        if (!index.unique || index.columnNumbers.size() != 1 ||
            index.columnNumbers.front() != m_table.columns[m_keyColumn].number) {
            continue;
        }
        const std::vector<std::vector<jet::Value>> keys = {{wanted}};
        const std::vector<std::vector<jet::RowLocation>> found = m_engine.findInIndex(m_table, index, keys);
        for (const jet::RowLocation where : found.front()) {
            if (m_engine.valueAt(m_table, where, m_keyColumn) == wanted) {
                return where;
            }
        }
        return std::nullopt;
    }
    for (auto cursor = m_engine.scan(m_table); cursor.next();) {
        if (!cursor.isNull(m_keyColumn) && cursor.value(m_keyColumn).integer == key) {
            return cursor.location();
        }
    }
    return std::nullopt;
}

// 1. Where the row lay, when it still holds its key there; 2. else where its key is now (another
// program deleted it and added it again, or compacted the file); 3. else it is gone. The key and the
// other columns are read in one read transaction, so they are of one state of the row.
void KeptRows::read(std::size_t row) {
    if (row == m_readRow) {
        return;
    }
    m_readRow = NotRead;
    for (std::string& text : m_texts) {
        text.clear();
    }
    const auto reading = m_engine.readTransaction();
    const std::optional<std::int64_t> key = integer(row, m_keyColumn);
    const jet::Value wanted = key ? jet::Value::ofInteger(*key) : jet::Value::null();
    jet::RowLocation where{m_pages[row], m_slots[row]};
    bool found = m_engine.valueAt(m_table, where, m_keyColumn) == wanted;
    if (!found && key) {
        if (const auto moved = findByKey(*key)) {
            where = *moved;
            found = true;
            m_pages[row] = where.page;
            m_slots[row] = where.slot;
        }
    }
    m_readGone = !found;
    for (std::size_t column = 0; found && column < m_table.columns.size(); ++column) {
        if (isKept(column)) {
            continue;
        }
        const std::optional<jet::Value> value = m_engine.valueAt(m_table, where, column);
        if (!value) {
            throw InternalError("a row of table '" + m_table.name + "' went while it was being read");
        }
        appendValueText(*value, m_kinds[column], m_texts[column]);
    }
    if (m_readGone) {
        for (std::string& text : m_texts) {
            text.clear();
        }
    }
    m_readRow = row;
}

} // namespace varzelun::database
