// Looking one key up in a unique index: from the root down to the leaf that should hold it.
#include "IndexLookup.h"

#include "IndexPage.h"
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
std::size_t firstNotBefore(const std::vector<IndexPage::Entry>& entries, const std::vector<std::uint8_t>& key) {
    return static_cast<std::size_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [&](const IndexPage::Entry& entry) { return entry.key < key; }) -
        entries.begin());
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
    std::string keyText;
    try {
        appendColumnKey(table.columns[column].type, index->ascending[0], key, keyText);
    } catch (const Error&) {
        return std::nullopt; // no row of the column can hold such a value
    }
    const std::vector<std::uint8_t> keyBytes(keyText.begin(), keyText.end());

    std::unordered_set<std::uint32_t> seen;
    Page buffer;
    const auto bad = [&](const std::string& what) {
        db.bad("index '" + index->name + "' of table '" + table.name + "' " + what);
    };
    const auto load = [&](std::uint32_t number) {
        if (number == 0 || number >= db.pageCount()) {
            bad("names page " + std::to_string(number) + ", outside the file");
        }
        if (!seen.insert(number).second) {
            bad("reaches page " + std::to_string(number) + " twice");
        }
        db.readPage(number, buffer);
        IndexPage page = IndexPage::decode(buffer, number, db.name);
        if (page.owner != table.tdefPage) {
            bad("names page " + std::to_string(number) + ", which belongs to another table");
        }
        return page;
    };

    // An intermediate entry holds the last entry below it: the first one not before the key leads
    // down to the first entry not before the key.
    IndexPage page = load(index->rootPage);
    for (std::size_t depth = 0; !page.leaf; ++depth) {
        if (depth > MaxDepth) {
            bad("is deeper than any index can be");
        }
        const std::size_t at = firstNotBefore(page.entries, keyBytes);
        const std::uint32_t child = at < page.entries.size() ? page.entries[at].child : page.tail;
        if (child == 0) {
            return std::nullopt;
        }
        page = load(child);
    }
    // That entry lies on a later leaf when this one ends before it (or has lost all its entries).
    for (;;) {
        const std::size_t at = firstNotBefore(page.entries, keyBytes);
        if (at < page.entries.size()) {
            if (page.entries[at].key != keyBytes) {
                return std::nullopt;
            }
            return page.entries[at].row;
        }
        if (page.next == 0) {
            return std::nullopt;
        }
        page = load(page.next);
    }
}

} // namespace varzelun::jet
