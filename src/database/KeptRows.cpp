/*
 * Scans a table once and stores the integer cells of the kept columns with each row's page and
 * slot; order terms, if given, then rearrange the rows through temporary sort keys. Cells lie row
 * after row in flat arrays, so row and slot give a position. Questions about other columns go to
 * the file through the private read, which finds the row by its key, corrects its stored place and
 * holds that row's texts until another row is asked for or forgetRead is called.
 */
#include "KeptRows.h"

#include "jet/Error.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace varzelun::database {

namespace {

// The text a data set shows for a value of a column of `kind`, as TableSnapshot gives it.
void appendValueText(const jet::Value& value, ColumnKind kind, std::string& out) {
    // A null adds nothing, so it looks the same as an empty text.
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

// Members are initialised in their declared order, so m_kept is filled before at(0) reads the key
// column from it; the parameter has been moved from by then. An empty list makes at(0) throw
// std::out_of_range.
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
        // Keeping columns 3 and 0 of a four-column table gives {1, -1, -1, 0}.
        m_slotOf[m_kept[slot]] = static_cast<int>(slot);
    }
    m_texts.resize(m_table.columns.size());
}

namespace {

// A row's place in the sort: the first sixteen bytes of its key as numbers in their order (shorter
// keys padded with zeros), then the whole key, then its place in storage.
struct SortEntry {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t row = 0;
};

// Packs eight bytes, first byte highest, so that comparing numbers gives the order of the bytes.
// The key "AB" gives 0x4142000000000000 from 0, and 0 from 8. The cast to unsigned char keeps
// bytes above 0x7F from being sign-extended.
std::uint64_t keyBytes(std::string_view key, std::size_t first) {
    std::uint64_t bits = 0;
    for (std::size_t i = first; i < first + 8; ++i) {
        bits = (bits << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
    }
    return bits;
}

} // namespace

KeptRows KeptRows::read(const jet::Database& engine, const jet::Table& table, std::vector<std::size_t> kept,
                        const std::vector<OrderTerm>& terms) {
    KeptRows stored(engine, table, std::move(kept));
    // The stored count only sizes the reservations; past two million rows the buffers grow as rows
    // arrive.
    const std::size_t expected = std::min<std::size_t>(table.storedRowCount, 2'000'000);
    stored.reserve(expected);
    jet::LargeString keys;
    jet::LargeVector<std::uint32_t> starts;
    jet::LargeVector<SortEntry> entries;
    if (!terms.empty()) {
        starts.reserve(expected + 1);
        entries.reserve(expected);
    }
    std::vector<std::optional<std::int64_t>> values(stored.m_kept.size());
    std::string key;
    std::string scratch;
    for (auto cursor = engine.scan(table); cursor.next();) {
        for (std::size_t column = 0; column < table.columns.size(); ++column) {
            static_cast<void>(cursor.isNull(column)); // throws for a value that lies outside its row
        }
        for (std::size_t slot = 0; slot < values.size(); ++slot) {
            const std::size_t column = stored.m_kept[slot];
            values[slot] =
                cursor.isNull(column) ? std::nullopt : std::optional<std::int64_t>(cursor.value(column).integer);
        }
        if (!terms.empty()) {
            key.clear();
            for (const OrderTerm& term : terms) {
                appendSortKey(cursor, term.column, stored.m_kinds[term.column], term.descending, key, scratch);
            }
            // Offsets into keys are 32 bits wide, so the total is checked before the key is
            // appended; the closing offset then fits too.
            if (keys.size() + key.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw Error("The rows are too many to be sorted");
            }
            starts.push_back(static_cast<std::uint32_t>(keys.size()));
            // rowCount() is this row's number only until add runs below, so the entry must be made
            // first.
            entries.push_back({keyBytes(key, 0), keyBytes(key, 8), static_cast<std::uint32_t>(stored.rowCount())});
            keys.append(key);
        }
        stored.add(cursor.location(), values);
    }
    if (terms.empty()) {
        return stored;
    }
    // The closing offset gives the last key its end: keys of 9 and 10 bytes make starts 0, 9, 19.
    starts.push_back(static_cast<std::uint32_t>(keys.size()));
    const auto keyOf = [&](std::uint32_t row) {
        return std::string_view(keys).substr(starts[row], starts[row + 1] - starts[row]);
    };
    // Equal prefixes do not prove equal keys, since padding hides a trailing zero byte and longer
    // keys go on, so the whole keys decide next. std::sort is not stable; comparing row numbers
    // last keeps ties in storage order.
    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (a.high != b.high) {
            return a.high < b.high;
        }
        if (a.low != b.low) {
            return a.low < b.low;
        }
        if (const int order = keyOf(a.row).compare(keyOf(b.row)); order != 0) {
            return order < 0;
        }
        return a.row < b.row;
    });
    // keyOf reads both buffers by reference, so it must not be called from here on.
    keys = {};
    starts = {};
    // The kept rows again, in that order.
    KeptRows sorted(engine, table, stored.m_kept);
    sorted.reserve(entries.size());
    for (const SortEntry& entry : entries) {
        for (std::size_t slot = 0; slot < values.size(); ++slot) {
            // With two kept columns, row 3 and slot 1 give cell 7.
            const std::size_t cell = entry.row * values.size() + slot;
            values[slot] = stored.m_nulls[cell] ? std::nullopt : std::optional<std::int64_t>(stored.m_values[cell]);
        }
        sorted.add({stored.m_pages[entry.row], stored.m_slots[entry.row]}, values);
    }
    return sorted;
}

void KeptRows::reserve(std::size_t rows) {
    m_values.reserve(rows * m_kept.size());
    m_nulls.reserve(rows * m_kept.size());
    m_pages.reserve(rows);
    m_slots.reserve(rows);
}

// Expects one value for each kept column; a different number would shift the cells of all later
// rows. A null stores 0 to hold its position, and m_nulls tells it from a real 0.
void KeptRows::add(jet::RowLocation where, std::span<const std::optional<std::int64_t>> values) {
    m_pages.push_back(where.page);
    m_slots.push_back(where.slot);
    for (const std::optional<std::int64_t>& value : values) {
        m_values.push_back(static_cast<std::int32_t>(value.value_or(0)));
        m_nulls.push_back(!value.has_value());
    }
}

// The column must be a kept one: the -1 of any other would wrap to the cell before the row's
// first.
std::optional<std::int64_t> KeptRows::integer(std::size_t row, std::size_t column) const {
    const std::size_t cell = row * m_kept.size() + static_cast<std::size_t>(m_slotOf[column]);
    return m_nulls[cell] ? std::nullopt : std::optional<std::int64_t>(m_values[cell]);
}

// Kept columns are answered from memory, even for a row that is gone; other columns may read the
// file and throw.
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
        // m_keyColumn is a position in the table's columns, while an index names columns by their
        // number, hence the translation.
        if (!index.unique || index.columnNumbers.size() != 1 ||
            index.columnNumbers.front() != m_table.columns[m_keyColumn].number) {
            continue;
        }
        const std::vector<std::vector<jet::Value>> keys = {{wanted}};
        const std::vector<std::vector<jet::RowLocation>> found = m_engine.findInIndex(m_table, index, keys);
        for (const jet::RowLocation where : found.front()) {
            // A place from the index counts only if the row there holds the key.
            if (m_engine.valueAt(m_table, where, m_keyColumn) == wanted) {
                return where;
            }
        }
        // The first suitable index settles the matter; the full scan below is for tables without
        // one.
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
    // Cleared before any work, so that a read that throws leaves no half-filled texts to be taken
    // for this row's; the next call starts afresh.
    m_readRow = NotRead;
    for (std::string& text : m_texts) {
        text.clear();
    }
    const auto reading = m_engine.readTransaction();
    const std::optional<std::int64_t> key = integer(row, m_keyColumn);
    // A row with a null key is looked for at its old place only, as there is no key to search by.
    const jet::Value wanted = key ? jet::Value::ofInteger(*key) : jet::Value::null();
    jet::RowLocation where{m_pages[row], m_slots[row]};
    bool found = m_engine.valueAt(m_table, where, m_keyColumn) == wanted;
    if (!found && key) {
        if (const auto moved = findByKey(*key)) {
            where = *moved;
            found = true;
            // Remembering the new place spares the next read of this row the search.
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
            // The key was found here in this same transaction, so a missing value is an internal
            // error, not a gone row.
            throw InternalError("a row of table '" + m_table.name + "' went while it was being read");
        }
        appendValueText(*value, m_kinds[column], m_texts[column]);
    }
    if (m_readGone) {
        for (std::string& text : m_texts) {
            text.clear();
        }
    }
    // Set last, once the texts and m_readGone both belong to this row.
    m_readRow = row;
}

} // namespace varzelun::database
