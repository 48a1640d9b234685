// Looking keys up in an index: from the root down to the leaf that should hold them (IndexLookup.h),
// and the public lookups of Database built on it.
#include "IndexLookup.h"

#include "IndexNode.h"
#include "Locks.h"
#include "RowDecoder.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <unordered_set>

namespace varzelun::jet {

namespace {

// Deeper trees than this are taken for a loop in the file.
constexpr std::size_t MaxDepth = 32;

bool onlyOn(const Index& index, const Column& column) {
    return index.columnNumbers.size() == 1 && index.ascending.size() == 1 && index.columnNumbers[0] == column.number;
}

// First entry whose key bytes do not sort before `key` (entries sort by key bytes, then row).
std::size_t firstNotBefore(const IndexNode& node, const std::vector<std::uint8_t>& key) {
    return node.lowerBound(key, RowLocation{});
}

bool holdsKey(const IndexNode& node, std::size_t at, const std::vector<std::uint8_t>& key) {
    const IndexNode::Key held = node.key(at);
    return std::equal(held.begin(), held.end(), key.begin(), key.end());
}

} // namespace

const Index* uniqueIndexOn(const Table& table, std::size_t column) {
    if (column >= table.columns.size()) {
        return nullptr;
    }
    const Column& keyColumn = table.columns[column];
    const Index* found = nullptr;
    for (const Index& index : table.indexes) {
        if (!onlyOn(index, keyColumn) || !(index.primaryKey || index.unique)) {
            continue;
        }
        if (index.primaryKey) {
            return &index;
        }
        if (found == nullptr) {
            found = &index;
        }
    }
    return found;
}

std::optional<RowLocation> findByUniqueKey(const Database::Impl& db, const Table& table, std::size_t column,
                                           const Value& key) {
    const Index* index = uniqueIndexOn(table, column);
    if (index == nullptr || key.isNull()) {
        return std::nullopt;
    }
    const auto keyBytes = indexKeyOf(table, *index, {key});
    if (!keyBytes) {
        return std::nullopt; // no row of the column can hold such a value
    }
    return IndexSearch(db, table, *index).firstWith(*keyBytes);
}

std::optional<std::vector<std::uint8_t>> indexKeyOf(const Table& table, const Index& index,
                                                    const std::vector<Value>& values) {
    if (values.size() != index.columnNumbers.size() || index.ascending.size() != index.columnNumbers.size()) {
        return std::nullopt;
    }
    // As the index writer does: a column the table no longer has is a null Long.
    std::string key;
    try {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                             [&](const Column& c) { return c.number == index.columnNumbers[i]; });
            const bool gone = column == table.columns.end();
            appendColumnKey(gone ? ColumnType::Long : column->type, index.ascending[i],
                            gone ? Value::null() : values[i], key);
        }
    } catch (const Error&) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(key.begin(), key.end());
}

IndexSearch::IndexSearch(const Database::Impl& db, const Table& table, const Index& index)
    : m_db(db), m_table(table), m_index(index) {}

void IndexSearch::bad(const std::string& what) const {
    m_db.bad("index '" + m_index.name + "' of table '" + m_table.name + "' " + what);
}

const IndexNode& IndexSearch::load(std::uint32_t number, std::unordered_set<std::uint32_t>& seen) {
    if (!seen.insert(number).second) {
        bad("reaches page " + std::to_string(number) + " twice");
    }
    if (const auto kept = m_pages.find(number); kept != m_pages.end()) {
        return kept->second;
    }
    if (number == 0 || number >= m_db.pageCount()) {
        bad("names page " + std::to_string(number) + ", outside the file");
    }
    m_db.readPage(number, m_buffer);
    IndexNode page = IndexNode::decode(m_buffer, number, m_db.name);
    if (page.owner != m_table.tdefPage) {
        bad("names page " + std::to_string(number) + ", which belongs to another table");
    }
    return m_pages.emplace(number, std::move(page)).first->second;
}

IndexSearch::Place IndexSearch::descend(const std::vector<std::uint8_t>& key, std::unordered_set<std::uint32_t>& seen) {
    // An intermediate entry holds the last entry below it: the first one not before the key leads
    // down to the first entry not before the key.
    const IndexNode* page = &load(m_index.rootPage, seen);
    for (std::size_t depth = 0; !page->leaf; ++depth) {
        if (depth > MaxDepth) {
            bad("is deeper than any index can be");
        }
        const std::size_t at = firstNotBefore(*page, key);
        const std::uint32_t child = at < page->size() ? page->child(at) : page->tail;
        if (child == 0) {
            return {};
        }
        page = &load(child, seen);
    }
    return {page, firstNotBefore(*page, key)};
}

std::optional<RowLocation> IndexSearch::firstWith(const std::vector<std::uint8_t>& key) {
    std::unordered_set<std::uint32_t> seen;
    Place place = descend(key, seen);
    if (place.page == nullptr) {
        return std::nullopt;
    }
    // That entry lies on a later leaf when this one ends before it (or has lost all its entries).
    for (;;) {
        const IndexNode& page = *place.page;
        if (place.at < page.size()) {
            if (!holdsKey(page, place.at, key)) {
                return std::nullopt;
            }
            return page.row(place.at);
        }
        if (page.next == 0) {
            return std::nullopt;
        }
        place = {&load(page.next, seen), 0};
        place.at = firstNotBefore(*place.page, key);
    }
}

std::vector<RowLocation> IndexSearch::rowsWith(const std::vector<std::uint8_t>& key) {
    std::vector<RowLocation> rows;
    std::unordered_set<std::uint32_t> seen;
    Place place = descend(key, seen);
    if (place.page == nullptr) {
        return rows;
    }
    // The entries with the key follow each other from there, on as many leaves as they fill.
    for (;;) {
        const IndexNode& page = *place.page;
        for (; place.at < page.size(); ++place.at) {
            if (!holdsKey(page, place.at, key)) {
                return rows;
            }
            rows.push_back(page.row(place.at));
        }
        if (page.next == 0) {
            return rows;
        }
        place = {&load(page.next, seen), 0};
        if (rows.empty()) {
            place.at = firstNotBefore(*place.page, key);
        }
    }
}

std::vector<std::vector<RowLocation>> Database::findInIndex(const Table& table, const Index& index,
                                                            std::span<const std::vector<Value>> keys) const {
    const ReadHold hold(*m_impl->locks);
    IndexSearch search(*m_impl, table, index);
    std::vector<std::vector<RowLocation>> rows(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (const auto key = indexKeyOf(table, index, keys[i])) {
            rows[i] = search.rowsWith(*key);
        }
    }
    return rows;
}

std::optional<Value> Database::valueAt(const Table& table, RowLocation where, std::size_t column) const {
    const Impl& db = *m_impl;
    if (column >= table.columns.size()) {
        throw Error(db.name + ": table '" + table.name + "' has no such column");
    }
    const ReadHold hold(*db.locks);
    if (where.page == 0 || where.page >= db.pageCount()) {
        return std::nullopt;
    }
    Page page;
    db.readPage(where.page, page);
    if (page[format::page::Type] != format::page::TypeData ||
        format::u32(page.data() + format::page::Owner) != table.tdefPage ||
        where.slot >= db.rowCount(page.data(), where.page)) {
        return std::nullopt;
    }
    RowSpan span = db.rowSpan(page.data(), where.page, where.slot);
    if (span.flags & format::page::SkipFlag) {
        return std::nullopt;
    }
    if (span.flags & format::page::OverflowFlag) {
        // As a scan follows it: the row moved to the slot the pointer names.
        const std::uint32_t pointer = format::u32(page.data() + span.start);
        span = db.pointedRow(pointer, table.tdefPage, page, "an overflow row");
        if (span.flags & format::page::OverflowFlag) {
            db.bad("page " + std::to_string(where.page) + " row " + std::to_string(where.slot) +
                   ": an overflow row points at another overflow row");
        }
    }
    RowDecoder row(db, table);
    row.reset(page.data() + span.start, span.end - span.start, where);
    return row.value(column);
}

} // namespace varzelun::jet
