// Finding rows by their key in an index, from the root down to the leaf that should hold the key.
// A write uses findByUniqueKey() when the row a scan named no longer holds the key there: another
// program may have moved the row (deleted it and added it again, say), and the index entry names the
// row's slot as it is now. Database::findInIndex() looks many keys up at once through an IndexSearch.
//
//   if (const auto found = findByUniqueKey(db, table, idColumn, Value::ofInteger(7))) {
//       // *found is the slot the index names for ID 7: check that the row there holds ID 7
//   }
//
//   IndexSearch search(db, table, wordIndex);              // under a read hold, for a batch of keys
//   std::vector<RowLocation> rows = search.rowsWith(key);  // key bytes as the index writer computes them
#pragma once

#include "DatabaseImpl.h"
#include "IndexNode.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace varzelun::jet {

// The index of `table` that finds a row by its column `column` alone: the primary key when it is on
// just that column, else the first unique index on just that column; nullptr when there is none.
const Index* uniqueIndexOn(const Table& table, std::size_t column);

// The row that uniqueIndexOn(table, column) names for `key`, by a descent from the index's root and,
// past an empty leaf, along the chain of leaves. Pages are read through `db`, so the pages a change
// under way has staged are the ones seen. Returns nullopt when there is no such index, `key` is null
// or not a value of the column's type, or the index has no entry for it. The row is not read: the
// caller checks that it holds the key. Throws BadFileError when an index page is malformed, belongs
// to another table or is reached twice.
std::optional<RowLocation> findByUniqueKey(const Database::Impl& db, const Table& table, std::size_t column,
                                           const Value& key);

// The key bytes the index writer gives a row whose values in `index`'s columns are `values` (one per
// column of the index, in index order; a column the table no longer has counts as null). nullopt
// when some value cannot be a key of its column (another kind of value, a number out of range) or
// the count of values is not the index's.
std::optional<std::vector<std::uint8_t>> indexKeyOf(const Table& table, const Index& index,
                                                    const std::vector<Value>& values);

// Searches one index for entries by their key bytes. Pages are read through `db` (so the pages a
// change under way has staged are the ones seen) and kept decoded for the searches that follow: use
// one search for a batch of keys read under one hold, and drop it after. Each search throws
// BadFileError when an index page is malformed, belongs to another table or is reached twice.
class IndexSearch {
public:
    IndexSearch(const Database::Impl& db, const Table& table, const Index& index);

    // The row of the first entry whose key is `key`, if any.
    std::optional<RowLocation> firstWith(const std::vector<std::uint8_t>& key);
    // The rows of every entry whose key is `key`, in index order.
    std::vector<RowLocation> rowsWith(const std::vector<std::uint8_t>& key);

private:
    // The leaf that holds the first entry not before `key`, when the tree has one, and that entry's
    // place on it (possibly its end: the entry is then on a later leaf).
    struct Place {
        const IndexNode* page = nullptr;
        std::size_t at = 0;
    };
    Place descend(const std::vector<std::uint8_t>& key, std::unordered_set<std::uint32_t>& seen);
    const IndexNode& load(std::uint32_t number, std::unordered_set<std::uint32_t>& seen);
    [[noreturn]] void bad(const std::string& what) const;

    const Database::Impl& m_db;
    const Table& m_table;
    const Index& m_index;
    std::unordered_map<std::uint32_t, IndexNode> m_pages;
    Page m_buffer{};
};

} // namespace varzelun::jet
