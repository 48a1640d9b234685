// The book table of a card database opened for changes (DeckBook.h).
#include "deck/DeckBook.h"

#include "deck/Quoted.h"
#include "deck/WholeNumber.h"
#include "jet/WriterText.h"

#include <algorithm>

namespace varzelun::deck {

namespace {

// Reads table 'book' once into memory, then answers lookups by ID and by word from that copy and
// checks new text, IDs and unique keys before a caller writes anything. Both constructors end in
// read(), which fills vectors that share one position r per scanned row; card() turns a position
// into a BookRow when first asked, and both lookups go through it. Words come from the scan, or,
// if an index on Word is to be used and exists, are fetched row by row in findWords. The key maps
// change in memory only, so a caller must claim and release keys in step with its own writes.
std::uint64_t locationKey(jet::RowLocation where) {
    // The slot takes the low 16 bits and the page those above: page 3, slot 5 gives 3 * 65536 + 5
    // = 196613.
    return (static_cast<std::uint64_t>(where.page) << 16) | where.slot;
}

// An index on just `column`, or nullptr.
const jet::Index* indexOn(const jet::Table& table, std::size_t column) {
    for (const auto& index : table.indexes) {
        // An index over Word and a second column is passed over, because findWords looks up keys
        // of a single value.
        if (index.columnNumbers.size() == 1 && index.columns.size() == 1 &&
            index.columnNumbers.front() == table.columns[column].number) {
            return &index;
        }
    }
    return nullptr;
}

} // namespace

DeckBook::DeckBook(const std::string& path, Words words)
    : m_path(path), m_owned(jet::Database::open(path, jet::OpenMode::ReadWrite)), m_database(m_owned.get()) {
    read(words);
}

// Only a pointer is kept here, so the caller's database must outlive the book.
DeckBook::DeckBook(jet::Database& database, Words words) : m_path(database.name()), m_database(&database) {
    read(words);
}

void DeckBook::read(Words words) {
    if (!m_database->writable()) {
        throw Error(m_path + ": the file cannot be written; nothing was changed");
    }
    m_table = &m_database->table("book");
    m_id = m_table->columnIndex("ID");
    m_word = m_table->columnIndex("Word");
    m_ltime = m_table->columnIndex("ltime");
    if (words == Words::ThroughIndex) {
        // Without such an index this is nullptr, and the scan below reads every word instead.
        m_wordIndex = indexOn(*m_table, m_word);
    }

    for (const auto& index : m_table->indexes) {
        // A primary key counts as unique even if its unique flag is not set. The names and numbers
        // must agree in count, since the key is built from every named column.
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
        for (const auto column : unique.columns) {
            // Indexes may share columns. With one on Word and one on Word and ltime, the list
            // holds two columns, not three; its order is also the order of the values in each
            // m_indexed entry.
            if (std::find(m_indexedColumns.begin(), m_indexedColumns.end(), column) == m_indexedColumns.end()) {
                m_indexedColumns.push_back(column);
            }
        }
        m_unique.push_back(std::move(unique));
    }

    // The stored row count is a hint: another program may have changed the table since.
    const std::size_t expected = std::min<std::size_t>(m_table->storedRowCount, 1'000'000);
    // The cap keeps a wrong count from reserving a huge block; a larger table still fits, as the
    // vectors grow.
    m_scanned.reserve(expected);
    if (m_wordIndex == nullptr) {
        m_words.reserve(expected);
    }
    for (auto cursor = m_database->scan(*m_table); cursor.next();) {
        Scanned row;
        const auto id = cursor.value(m_id);
        if (id.kind != jet::Value::Kind::Integer) {
            continue; // a row without an ID cannot be named by any command
        }
        row.id = id.integer;
        m_highestId = std::max(m_highestId, row.id);
        row.where = cursor.location();
        // Rows without an ID were left before the first push, so position r means the same row in
        // m_scanned, m_words and m_indexed. A push placed above that check would shift them apart.
        if (m_wordIndex == nullptr) {
            m_words.push_back(cursor.displayText(m_word));
        }
        const auto ltime = cursor.value(m_ltime);
        if (ltime.kind == jet::Value::Kind::Integer) {
            row.ltime = ltime.integer;
            row.hasLtime = true;
        }
        if (!m_indexedColumns.empty()) {
            auto& indexed = m_indexed.emplace_back();
            for (const auto column : m_indexedColumns) {
                indexed.push_back(cursor.value(column));
            }
        }
        m_scanned.push_back(row);
    }
    if (m_wordIndex == nullptr) {
        m_wordsRead = m_scanned.size();
    } else {
        m_wordRead.assign(m_scanned.size(), false);
    }
    // keyOf picks values by table column, so the saved ones are spread over a full-width row
    // first. Columns in no unique index keep a default value that keyOf does not read.
    for (std::size_t r = 0; r < m_scanned.size() && !m_unique.empty(); ++r) {
        std::vector<jet::Value> values(m_table->columns.size());
        for (std::size_t i = 0; i < m_indexedColumns.size(); ++i) {
            values[m_indexedColumns[i]] = m_indexed[r][i];
        }
        for (auto& unique : m_unique) {
            if (auto key = keyOf(unique, values)) {
                // emplace keeps the first holder should two rows already share a key.
                unique.keys.emplace(std::move(*key), m_scanned[r].id);
            }
        }
    }
}

// Const, yet it fills m_cardOf and m_cards on first use, so calls from several threads would need
// a lock. Later calls return the same object; m_cards must not move its elements as it grows,
// because m_cardOf and the callers hold their addresses.
BookRow& DeckBook::card(std::size_t r) const {
    const auto [found, isNew] = m_cardOf.try_emplace(r, nullptr);
    if (isNew) {
        const Scanned& scanned = m_scanned[r];
        BookRow& row = m_cards.emplace_back();
        row.id = scanned.id;
        row.where = scanned.where;
        // When words come through the index, the word stays empty until findWords has read it for
        // this row.
        if (m_wordIndex == nullptr) {
            row.word = m_words[r];
        }
        if (scanned.hasLtime) {
            row.ltime = scanned.ltime;
        }
        if (!m_indexed.empty()) {
            row.indexed = m_indexed[r];
        }
        found->second = &row;
    }
    return *found->second;
}

std::size_t DeckBook::textColumn(const std::string& name) const {
    return m_table->columnIndex(name);
}

const BookRow* DeckBook::findId(std::int64_t id) const {
    // The map is built at the first lookup by ID.
    if (m_byId.empty() && !m_scanned.empty()) {
        // The first card of each ID, as the scan found them.
        m_byId.reserve(m_scanned.size());
        for (std::size_t r = 0; r < m_scanned.size(); ++r) {
            m_byId.emplace(m_scanned[r].id, r);
        }
    }
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : &card(found->second);
}

// The result has one list for each entry of `words`, in the same order and empty where no card
// matches. Both branches compare by generalTextKey and give the cards in scan order.
std::vector<std::vector<const BookRow*>> DeckBook::findWords(const std::vector<std::string>& words) {
    std::vector<std::vector<std::size_t>> rows(words.size()); // cards, in scan order
    if (m_wordIndex == nullptr) {
        // The rows of each key as a chain: the first and last row by key, the next one by row.
        constexpr std::size_t End = static_cast<std::size_t>(-1);
        // If rows 0, 4 and 7 share a key, byKey holds (0, 7), next[0] is 4, next[4] is 7 and
        // next[7] is End. Appending at the last row keeps scan order without a vector for each
        // key.
        std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> byKey;
        byKey.reserve(m_words.size());
        std::vector<std::size_t> next(m_words.size(), End);
        for (std::size_t r = 0; r < m_words.size(); ++r) {
            const auto [chain, isNew] = byKey.try_emplace(jet::generalTextKey(m_words[r]), r, r);
            if (!isNew) {
                next[chain->second.second] = r;
                chain->second.second = r;
            }
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (const auto found = byKey.find(jet::generalTextKey(words[i])); found != byKey.end()) {
                for (std::size_t r = found->second.first; r != End; r = next[r]) {
                    rows[i].push_back(r);
                }
            }
        }
    } else {
        std::vector<std::vector<jet::Value>> keys;
        keys.reserve(words.size());
        for (const auto& word : words) {
            keys.push_back({jet::Value::ofText(word)});
        }
        const auto located = m_database->findInIndex(*m_table, *m_wordIndex, keys);
        // Built once, and only when the index has returned some place to look up.
        if (m_byLocation.empty() && !m_scanned.empty() &&
            std::any_of(located.begin(), located.end(), [](const auto& places) { return !places.empty(); })) {
            m_byLocation.reserve(m_scanned.size());
            for (std::size_t r = 0; r < m_scanned.size(); ++r) {
                m_byLocation.emplace(locationKey(m_scanned[r].where), r);
            }
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            // The index compares keys as its writer made them; the word itself decides, as it does
            // without the index. An entry whose row the scan did not see (no ID, or added since) is
            // no card.
            std::optional<std::string> key;
            for (const auto where : located[i]) {
                const auto row = m_byLocation.find(locationKey(where));
                if (row == m_byLocation.end()) {
                    continue;
                }
                const std::size_t r = row->second;
                // Each word is read from the file once. A row that yields no value is not marked,
                // so a later call tries it again.
                if (!m_wordRead[r]) {
                    const auto word = m_database->valueAt(*m_table, where, m_word);
                    if (!word) {
                        continue;
                    }
                    card(r).word = word->displayText();
                    m_wordRead[r] = true;
                    ++m_wordsRead;
                }
                if (!key) {
                    key = jet::generalTextKey(words[i]);
                }
                if (jet::generalTextKey(card(r).word) == *key) {
                    rows[i].push_back(r);
                }
            }
            // The index may return places in another order. Callers take the first card as the
            // word's own, as sortList does with front(), so scan order has to be restored.
            std::sort(rows[i].begin(), rows[i].end());
        }
    }
    std::vector<std::vector<const BookRow*>> found(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (const std::size_t r : rows[i]) {
            found[i].push_back(&card(r));
        }
    }
    return found;
}

// Gives the ltime just before every scanned card: 5, -3 and 12 give -4. A row without a
// whole-number ltime does not count.
std::int64_t DeckBook::frontLtime() const {
    std::optional<std::int64_t> least;
    for (const auto& row : m_scanned) {
        if (row.hasLtime && (!least || row.ltime < *least)) {
            least = row.ltime;
        }
    }
    // At the lowest Long the result stays there instead of leaving the range; with no ltime at all
    // it is 1.
    return least ? std::max(*least - 1, LongLow) : 1;
}

void DeckBook::checkText(std::size_t column, const std::string& text, const std::string& where) const {
    const auto& definition = m_table->columns[column];
    // Converted first because the length limit below counts UTF-16 units, not bytes of UTF-8.
    const auto units = jet::utf8ToUtf16(text);
    if (!units) {
        throw Error(where + "the " + definition.name + " is not UTF-8 text");
    }
    if (column == m_word && text.find_first_not_of(" \t") == std::string::npos) {
        throw Error(where + "the word is empty");
    }
    // The column size is in bytes, two for each unit: size 510 holds 255 units, and a character
    // outside the basic plane uses two of them. Memo columns have no limit here.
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
    // An AutoNumber ID is left unset in the row. Otherwise each call uses up the next number, so
    // with a highest ID of 41 two calls give 42 and 43.
    if (!m_table->columns[m_id].autoNumber) {
        if (m_highestId >= LongHigh) {
            throw Error(m_path + ": the card IDs have reached the highest a Long holds; nothing was written");
        }
        values[m_id] = jet::Value::ofInteger(++m_highestId);
    }
    values[m_word] = jet::Value::ofText(word);
    values[m_ltime] = jet::Value::ofInteger(ltime);
    return values;
}

// Undoes the packing of read(): entry i of row.indexed goes back to the table column
// m_indexedColumns[i].
std::vector<jet::Value> DeckBook::indexedRow(const BookRow& row) const {
    std::vector<jet::Value> values(m_table->columns.size());
    for (std::size_t i = 0; i < m_indexedColumns.size(); ++i) {
        values[m_indexedColumns[i]] = row.indexed[i];
    }
    return values;
}

std::optional<std::string> DeckBook::keyOf(const UniqueIndex& unique, const std::vector<jet::Value>& values) const {
    std::vector<jet::Value> parts;
    for (const auto column : unique.columns) {
        // One null part means no key, so such rows never clash and claim nothing.
        if (values[column].isNull()) {
            return std::nullopt;
        }
        parts.push_back(values[column]);
    }
    return jet::encodeIndexKey(unique.keyColumns, parts);
}

// Checks every index before recording any key, so a refusal leaves the maps as they were. Pass no
// id for a new card.
void DeckBook::claimUniqueKeys(const std::vector<jet::Value>& values, std::optional<std::int64_t> id) {
    std::vector<std::pair<UniqueIndex*, std::string>> claimed;
    for (auto& unique : m_unique) {
        auto key = keyOf(unique, values);
        if (!key) {
            continue;
        }
        const auto holder = unique.keys.find(*key);
        // A card may claim a key it already holds: with holder 7, id 7 passes, while id 8 or no id
        // is refused. Two new rows with one key clash as well, the holder then being without an
        // ID.
        if (holder != unique.keys.end() && (!id || holder->second != id)) {
            const auto word = values[m_word].isNull() ? std::string() : values[m_word].displayText();
            throw Error(m_path + ": the index " + singleQuoted(unique.index->name) +
                        " of table 'book' allows each key once, and the word " + singleQuoted(word) +
                        " would be in it twice" +
                        (holder->second ? " (card ID " + std::to_string(*holder->second) + ")" : std::string()) +
                        "; nothing was written");
        }
        claimed.emplace_back(&unique, std::move(*key));
    }
    for (auto& [unique, key] : claimed) {
        unique->keys[key] = id;
    }
}

// Erases the keys of the values held in row.indexed, whoever holds them now. Call it before
// claiming the card's new values; afterwards it would drop a key that had not changed.
void DeckBook::releaseUniqueKeys(const BookRow& row) {
    const auto values = indexedRow(row);
    for (auto& unique : m_unique) {
        if (const auto key = keyOf(unique, values)) {
            unique.keys.erase(*key);
        }
    }
}

} // namespace varzelun::deck
