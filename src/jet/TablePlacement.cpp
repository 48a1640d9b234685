// Rows, long values and index entries of one table (see TablePlacement.h).
#include "TablePlacement.h"

#include "jet/Error.h"
#include "jet/IndexKey.h"

#include <string_view>

namespace varzelun::jet::writer {

namespace {

// The index key of one row, in the engine's key encoding (jet/IndexKey.h). Text values are the
// names of system tables, stored as UCS-2LE.
std::string indexKey(const TableLayout& table, const IndexLayout& index, const std::vector<RowValue>& row) {
    std::string key;
    for (const auto columnNumber : index.columns) {
        const auto& column = table.columns[columnNumber];
        const auto& value = row[columnNumber];
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            appendColumnKey(column.type, true, Value::ofInteger(*integer), key);
        } else if (const auto* stored = std::get_if<std::string>(&value)) {
            std::u16string text(stored->size() / 2, u'\0');
            for (std::size_t i = 0; i < text.size(); ++i) {
                text[i] =
                    static_cast<char16_t>(format::u16(reinterpret_cast<const std::uint8_t*>(stored->data()) + 2 * i));
            }
            key += generalTextKey(std::u16string_view(text));
        } else {
            appendColumnKey(column.type, true, Value::null(), key);
        }
    }
    return key;
}

} // namespace

TablePlacement::TablePlacement(PageImage& image, const TableLayout& table)
    : m_table(table), m_rows(image, table.tdefPage), m_encoder(table), m_entries(table.indexes.size()) {
    m_longValues.reserve(table.longValueMaps.size());
    for (std::size_t i = 0; i < table.longValueMaps.size(); ++i) {
        m_longValues.emplace_back(image);
    }
}

void TablePlacement::place(const std::vector<RowValue>& row) {
    m_keys.resize(m_table.indexes.size());
    for (std::size_t i = 0; i < m_table.indexes.size(); ++i) {
        m_keys[i] = indexKey(m_table, m_table.indexes[i], row);
        const bool null = m_keys[i].size() == 1 && m_keys[i].front() == '\0';
        if (m_table.indexes[i].unique() && !null && taken(i, m_keys[i])) {
            const auto column = m_table.indexes[i].columns.front();
            throw Error("The value " + std::to_string(std::get<std::int64_t>(row[column])) + " of column " +
                        quoted(m_table.columns[column].name) + " of table " + quoted(m_table.name) +
                        " is already taken");
        }
    }
    const auto pointer = m_rows.place(m_encoder.encode(row, m_longValues));
    for (std::size_t i = 0; i < m_table.indexes.size(); ++i) {
        if (!m_seen.empty() && !m_seen[i].empty()) {
            m_seen[i].insert(m_keys[i]);
        }
        m_entries[i].push_back({std::move(m_keys[i]), format::pointerPage(pointer), format::pointerRow(pointer)});
    }
    ++m_rowCount;
}

// Whether a unique index holds `key`. Keys that only grow (AutoNumbers) need no look-up; the first
// key out of order builds a set of the keys so far.
bool TablePlacement::taken(std::size_t index, const std::string& key) {
    const auto& entries = m_entries[index];
    if (entries.empty() || ((m_seen.empty() || m_seen[index].empty()) && entries.back().key < key)) {
        return false;
    }
    m_seen.resize(m_entries.size());
    if (m_seen[index].empty()) {
        for (const auto& entry : entries) {
            m_seen[index].insert(entry.key);
        }
    }
    return m_seen[index].count(key) != 0;
}

} // namespace varzelun::jet::writer
