// The book table of a card database opened for changes (DeckBook.h).
#include "DeckBook.h"

#include "ToolSupport.h"
#include "WordList.h"

#include "database/Quoted.h"
#include "jet/WriterText.h"

#include <algorithm>

namespace varzelun::tools {

// Loads table book of a deck opened for writing into memory, so that lookups and uniqueness checks
// need no further scan. The constructor first picks the unique indexes to watch, then reads the
// rows with the values those indexes need, and last builds each index's map from encoded key to
// card ID. A new row's values come from newRow and go to claimUniqueKeys, which refuses a key
// already held, while releaseUniqueKeys gives up the keys of a loaded row. Index and table
// pointers refer into m_database, which must stay open as long as they are used.
DeckBook::DeckBook(const std::string& path) : m_path(path) {
    m_database = jet::Database::open(path, jet::OpenMode::ReadWrite);
    if (!m_database->writable()) {
        throw Error(path + ": the file cannot be written; nothing was changed");
    }
    m_table = &m_database->table("book");
    m_id = m_table->columnIndex("ID");
    m_word = m_table->columnIndex("Word");
    m_ltime = m_table->columnIndex("ltime");

    for (const auto& index : m_table->indexes) {
        if (!(index.unique || index.primaryKey) || index.columns.size() != index.columnNumbers.size()) {
            continue;
        }
        UniqueIndex unique;
        unique.index = &index;
        for (std::size_t i = 0; i < index.columns.size(); ++i) {
            const auto column = m_table->columnIndex(index.columns[i]);
            unique.columns.push_back(column);
            unique.keyColumns.push_back({m_table->columns[column].type, index.ascending[i]});
        }
        // New cards take fresh AutoNumbers and no command changes an ID: an index on ID alone holds.
        if (unique.columns.size() == 1 && m_table->columns[unique.columns.front()].autoNumber) {
            continue;
        }
        // Each column is listed once even when several indexes share it; a row's `indexed` values
        // follow this list position by position.
        for (const auto column : unique.columns) {
            if (std::find(m_indexedColumns.begin(), m_indexedColumns.end(), column) == m_indexedColumns.end()) {
                m_indexedColumns.push_back(column);
            }
        }
        m_unique.push_back(std::move(unique));
    }

    for (auto cursor = m_database->scan(*m_table); cursor.next();) {
        BookRow row;
        const auto id = cursor.value(m_id);
        if (id.kind != jet::Value::Kind::Integer) {
            continue; // a row without an ID cannot be named by any command
        }
        row.id = id.integer;
        m_highestId = std::max(m_highestId, row.id);
        row.where = cursor.location();
        row.word = cursor.displayText(m_word);
        const auto ltime = cursor.value(m_ltime);
        if (ltime.kind == jet::Value::Kind::Integer) {
            row.ltime = ltime.integer;
        }
        for (const auto column : m_indexedColumns) {
            row.indexed.push_back(cursor.value(column));
        }
        // Holds the position in m_rows rather than a pointer, since the vector may move its rows
        // as it grows.
        m_byId.emplace(row.id, m_rows.size());
        m_rows.push_back(std::move(row));
    }
    for (const auto& row : m_rows) {
        const auto values = indexedRow(row);
        for (auto& unique : m_unique) {
            if (auto key = keyOf(unique, values)) {
                // When two rows already share a key, emplace keeps the first one scanned as its
                // holder.
                unique.keys.emplace(std::move(*key), row.id);
            }
        }
    }
}

std::size_t DeckBook::textColumn(const std::string& name) const {
    return m_table->columnIndex(name);
}

const BookRow* DeckBook::findId(std::int64_t id) const {
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : &m_rows[found->second];
}

// Gives an ltime that sorts before those present: with 3, 5 and a card without one, the result is
// 2. When the least is already LongLow the result equals it, and without any ltime it is 1.
std::int64_t DeckBook::frontLtime() const {
    std::optional<std::int64_t> least;
    for (const auto& row : m_rows) {
        if (row.ltime && (!least || *row.ltime < *least)) {
            least = row.ltime;
        }
    }
    return least ? std::max(*least - 1, LongLow) : 1;
}

// `where` is put before the messages about the text itself. A Memo column gets no length limit
// here.
void DeckBook::checkText(std::size_t column, const std::string& text, const std::string& where) const {
    const auto& definition = m_table->columns[column];
    const auto units = jet::utf8ToUtf16(text);
    if (!units) {
        throw Error(where + "the " + definition.name + " is not UTF-8 text");
    }
    if (column == m_word && text.find_first_not_of(" \t") == std::string::npos) {
        throw Error(where + "the word is empty");
    }
    // The column size counts bytes and UTF-16 takes two per unit, so a size of 510 allows 255
    // units; a character outside the Basic Multilingual Plane uses two of them.
    if (definition.type == jet::ColumnType::Text && units->size() > definition.size / 2u) {
        throw Error(where + "the " + definition.name + " is longer than the " + std::to_string(definition.size / 2u) +
                    " characters its column holds");
    }
    if (definition.type != jet::ColumnType::Text && definition.type != jet::ColumnType::Memo) {
        throw Error(m_path + ": the column " + definition.name + " of table 'book' holds no text");
    }
}

std::vector<jet::Value> DeckBook::newRow(const std::string& word, std::int64_t ltime) {
    std::vector<jet::Value> values(m_table->columns.size());
    if (!m_table->columns[m_id].autoNumber) {
        // Tested before the increment: a highest ID of LongHigh - 1 still yields LongHigh, and the
        // next call throws.
        if (m_highestId >= LongHigh) {
            throw Error(m_path + ": the card IDs have reached the highest a Long holds; nothing was written");
        }
        values[m_id] = jet::Value::ofInteger(++m_highestId);
    }
    values[m_word] = jet::Value::ofText(word);
    values[m_ltime] = jet::Value::ofInteger(ltime);
    return values;
}

std::vector<jet::Value> DeckBook::indexedRow(const BookRow& row) const {
    std::vector<jet::Value> values(m_table->columns.size());
    for (std::size_t i = 0; i < m_indexedColumns.size(); ++i) {
        values[m_indexedColumns[i]] = row.indexed[i];
    }
    return values;
}

// A null in any column of the index means no key, so such rows never collide with others.
std::optional<std::string> DeckBook::keyOf(const UniqueIndex& unique, const std::vector<jet::Value>& values) const {
    std::vector<jet::Value> parts;
    for (const auto column : unique.columns) {
        if (values[column].isNull()) {
            return std::nullopt;
        }
        parts.push_back(values[column]);
    }
    return jet::encodeIndexKey(unique.keyColumns, parts);
}

// With an ID, a key that card already holds is accepted; without one, any holder is a conflict. If
// card 7 holds a key, claiming it for 7 passes, while claiming it for 8 or for no ID throws.
void DeckBook::claimUniqueKeys(const std::vector<jet::Value>& values, std::optional<std::int64_t> id) {
    std::vector<std::pair<UniqueIndex*, std::string>> claimed;
    for (auto& unique : m_unique) {
        auto key = keyOf(unique, values);
        if (!key) {
            continue;
        }
        const auto holder = unique.keys.find(*key);
        if (holder != unique.keys.end() && (!id || holder->second != id)) {
            const auto word = values[m_word].isNull() ? std::string() : values[m_word].displayText();
            throw Error(m_path + ": the index " + database::singleQuoted(unique.index->name) +
                        " of table 'book' allows each key once, and the word " + database::singleQuoted(word) +
                        " would be in it twice" +
                        (holder->second ? " (card ID " + std::to_string(*holder->second) + ")" : std::string()) +
                        "; nothing was written");
        }
        claimed.emplace_back(&unique, std::move(*key));
    }
    // Keys are recorded only after every index has passed, so a conflict in a later index leaves
    // no claim behind in an earlier one.
    for (auto& [unique, key] : claimed) {
        unique->keys[key] = id;
    }
}

// Erases by key without looking at the holder. Called after a claim for the same card, it would
// also drop a key that the change left as it was.
void DeckBook::releaseUniqueKeys(const BookRow& row) {
    const auto values = indexedRow(row);
    for (auto& unique : m_unique) {
        if (const auto key = keyOf(unique, values)) {
            unique.keys.erase(*key);
        }
    }
}

} // namespace varzelun::tools
