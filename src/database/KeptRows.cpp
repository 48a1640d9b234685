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

KeptRows::KeptRows(const jet::Database& engine, const jet::Table& table, std::vector<std::size_t> kept)
    : m_engine(engine), m_table(table), m_kept(std::move(kept)), m_slotOf(m_table.columns.size(), -1),
      m_keyColumn(m_kept.at(0)) {
    for (const jet::Column& column : m_table.columns) {
        m_kinds.push_back(kindOf(column.type));
    }
    for (std::size_t slot = 0; slot < m_kept.size(); ++slot) {
        if (m_kinds[m_kept[slot]] != ColumnKind::Integer) {
            throw InternalError("a data set keeps column '" + m_table.columns[m_kept[slot]].name +
                                "', which does not hold integers");
        }
        m_slotOf[m_kept[slot]] = static_cast<int>(slot);
    }
    m_texts.resize(m_table.columns.size());
}

KeptRows KeptRows::of(const jet::Database& engine, TableSnapshot& rows, std::vector<std::size_t> kept) {
    KeptRows result(engine, rows.table(), std::move(kept));
    const std::size_t count = rows.rowCount();
    result.reserve(count);
    std::vector<std::optional<std::int64_t>> values(result.m_kept.size());
    for (std::size_t row = 0; row < count; ++row) {
        for (std::size_t slot = 0; slot < values.size(); ++slot) {
            values[slot] = rows.integer(row, result.m_kept[slot]);
        }
        result.add(rows.location(row), values);
    }
    return result;
}

void KeptRows::reserve(std::size_t rows) {
    m_values.reserve(rows * m_kept.size());
    m_nulls.reserve(rows * m_kept.size());
    m_pages.reserve(rows);
    m_slots.reserve(rows);
}

void KeptRows::add(jet::RowLocation where, std::span<const std::optional<std::int64_t>> values) {
    m_pages.push_back(where.page);
    m_slots.push_back(where.slot);
    for (const std::optional<std::int64_t>& value : values) {
        m_values.push_back(static_cast<std::int32_t>(value.value_or(0)));
        m_nulls.push_back(!value.has_value());
    }
}

std::optional<std::int64_t> KeptRows::integer(std::size_t row, std::size_t column) const {
    const std::size_t cell = row * m_kept.size() + static_cast<std::size_t>(m_slotOf[column]);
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
