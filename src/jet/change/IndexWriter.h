// Keeping the entries of a table's indexes in step with its rows, through the pager.
//
//   IndexWriter& indexes = db.indexPages->writer(db, table); // one per table and change
//   const auto keys = indexes.keys(values);             // one entry key per real index (nullopt: none)
//   indexes.requireUnique(keys, std::nullopt);          // throws before anything is staged
//   indexes.insert(keys, where);                        // after the row is placed
//   indexes.remove(oldKeys, where);
//
// The pages are changed in their decoded form (IndexNode), held by the change's IndexPageCache, which
// has them encoded when the pager needs their bytes (see Pager.h).
//
// Entries name a row by its home slot, which an overflow row keeps, so a row that moves within the
// table keeps its entries. Several logical indexes may share one real index; each real index is kept
// once.
//
// Layout choices, where Jet leaves room:
//   - a page's shared prefix is the longest prefix of key bytes common to its first and last entries
//     (none on a page of one entry); the row reference is never part of it;
//   - a full page is split at the middle of its stored bytes: the lower half moves to a new page
//     linked in before it, the page keeps the upper half, and the parent gains an entry for the new
//     page. The root keeps its page number: when it is full, its entries move to two new pages and
//     it becomes an intermediate page with an entry for each;
//   - an intermediate entry holds the last entry below its child, updated when that changes;
//   - the leaves of a new file's trees are filled to 90% of a page (intermediate pages wholly), so
//     that entries added later (an import) fit their leaf rather than split it;
//   - a page that loses its last entry leaves the tree, as the other Jet writers do (readers stop at
//     an empty page): its neighbours at its level are linked to each other, its parent loses the
//     entry (or the tail) for it, and a parent left empty leaves in turn; an intermediate page left
//     with only a tail makes it an entry. The page is taken out of the index's usage map and freed
//     (freePage). The root stays: emptied, it becomes an empty leaf.
//
// Bulk writes: after many entry changes in one change (inserting a word list, renumbering an indexed
// column), the writer stops changing the tree entry by entry and keeps the entries to add and to
// remove, per index, in one buffer of key bytes (IndexBulk.cpp). flush() applies them, sorted: an index
// that changes in a large part of its entries (or is empty) is rebuilt in one pass, its leaves merged
// with the new entries and filled page after page, the levels above built from the leaves, the old
// pages taken again in order and the rest freed; a few entries go into the tree one by one, in key
// order. Database::Change flushes before it commits and before it looks a row up through an index;
// the unique indexes' check looks at the kept entries as well as the tree.
#pragma once

#include "IndexPageCache.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varzelun::jet {

class IndexWriter {
public:
    // One real index of the table.
    struct Real {
        const Index* index = nullptr;     // the first logical index that uses it: columns, flags, name
        std::vector<std::size_t> columns; // positions in table.columns; SIZE_MAX for a deleted column
    };
    using Key = std::optional<std::vector<std::uint8_t>>; // nullopt: the row has no entry
    using Keys = std::vector<Key>;                        // parallel to reals()

    IndexWriter(Database::Impl& db, Pager& pager, IndexPageCache& pages, const Table& table);
    ~IndexWriter();

    const Table& table() const { return m_table; }
    const std::vector<Real>& reals() const { return m_reals; }
    // Positions in table.columns of the columns some index holds, ascending.
    const std::vector<std::size_t>& indexedColumns() const { return m_indexedColumns; }
    // The entry keys of a row whose values are `values` (one per column of the table).
    Keys keys(const std::vector<Value>& values) const;
    // The same, into `out`, whose buffers are reused.
    void keys(const std::vector<Value>& values, Keys& out) const;
    // Throws varzelun::Error naming the index and the value when a unique index already holds one of
    // `keys` for another row than `self`. `values`: the row's values, for the message.
    void requireUnique(const Keys& keys, const std::vector<Value>& values, std::optional<RowLocation> self);
    void insert(std::size_t real, const std::vector<std::uint8_t>& key, RowLocation row);
    void remove(std::size_t real, const std::vector<std::uint8_t>& key, RowLocation row);
    // Applies the kept entries of a bulk write to the trees (see above). Called between row writes
    // only, since it may have the pager spill (Pager::spill).
    void flush();
    // Whether the kept entries take more memory than a fixed budget: the change flushes them before
    // its next write.
    bool overBudget() const { return m_overBudget; }

private:
    // A page on the path from the root (the cache's), the entry the path follows from it
    // (entries.size(): the tail), and whether this write changed it.
    struct Node {
        IndexPageCache::Held* held = nullptr;
        std::size_t position = 0;
        bool changed = false;
    };
    struct Pending;
    struct Sorted;
    // Fills m_path from the root down to the leaf where (key, row) belongs; false when a page on the
    // way names no child for it. When `inserting`, a key beyond an intermediate page's last entry
    // becomes that entry (its child takes the key).
    bool descend(const Real& real, std::span<const std::uint8_t> key, RowLocation row, bool inserting);
    void insertNow(std::size_t real, std::span<const std::uint8_t> key, RowLocation row);
    void removeNow(std::size_t real, std::span<const std::uint8_t> key, RowLocation row);
    // Whether a kept or stored entry other than `self`'s holds `key` in unique index `real`.
    bool heldElsewhere(std::size_t real, const std::vector<std::uint8_t>& key, std::optional<RowLocation> self);
    void rebuild(std::size_t real, const Sorted& adds, const Sorted& removes);
    void keepWithinBudget();
    IndexPageCache::Held& load(std::uint32_t page);
    std::optional<RowLocation> findKey(std::uint32_t root, const std::vector<std::uint8_t>& key);
    // The greatest key stored in real index `r`'s tree, found once after each change of the tree
    // (the last entry of its last leaf); nullptr when the tree is empty or ends in an empty leaf.
    const std::vector<std::uint8_t>* greatestKey(std::size_t r);
    void split(const Real& real, std::vector<Node>& path);
    // The page holding the last entry below `node`: itself, or the last page below its tail.
    const IndexNode& lastHolder(const IndexNode& node);
    // An intermediate page without entries whose tail is left: the tail becomes its one entry.
    void demoteTail(Node& step);
    // Links the neighbours of `node` at its level to each other.
    void unlink(const IndexNode& node);

    Database::Impl& m_db;
    Pager& m_pager;
    IndexPageCache& m_pages;
    const Table& m_table;
    std::vector<Real> m_reals;
    std::vector<std::size_t> m_indexedColumns;
    std::vector<Node> m_path;        // of the write under way, kept for its room
    mutable std::string m_keyBuffer; // of keys(), kept for its room
    // Per real index: greatestKey(), and whether it is known (false once the tree changed).
    std::vector<std::optional<std::vector<std::uint8_t>>> m_greatest;
    std::vector<bool> m_greatestKnown;
    // Entry changes made so far in this change; past a threshold they are kept (bulk writes).
    std::size_t m_writes = 0;
    bool m_overBudget = false;
    // Per real index, while keeping; shared_ptr since Pending is complete only in IndexBulk.cpp.
    std::vector<std::shared_ptr<Pending>> m_pending;
};

} // namespace varzelun::jet
