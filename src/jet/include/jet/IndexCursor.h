// Walks the entries of one index of a table in key order: down the B-tree from the index's root page,
// each intermediate page's children in order (its tail page last), each leaf's entries in order.
//
//   const jet::Index& index = table.indexes[0];
//   for (auto cursor = db->walkIndex(table, index); cursor.next();) {
//       use(cursor.key(), cursor.location());   // key bytes as stored; the row the entry names
//   }
//
// Only the pages on the path to the current leaf are held. The database, the table and the index
// must outlive the cursor.
#pragma once

#include "jet/Database.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace varzelun::jet {

class IndexCursor {
public:
    IndexCursor(IndexCursor&&) noexcept;
    IndexCursor& operator=(IndexCursor&&) noexcept;
    ~IndexCursor();

    // Moves to the next entry; false after the last. Throws varzelun::BadFileError naming the file
    // when a page of the tree lies outside the file, is no index page (IndexPage::decode), belongs to
    // another table, is reached a second time (a loop), is not where the previous/next chain of its
    // level puts it, or when the entries are not in strictly ascending order of key bytes and row.
    bool next();
    // Makes the walk as strict as other Jet readers are; call it before the first next(). next() then
    // also throws varzelun::BadFileError when a page has no entries (an empty leaf as the root of an
    // empty index excepted) or an intermediate page's entry is not the last entry below its child.
    // Without it such a tree is walked as far as it holds entries.
    void requireSoundTree();
    // The current entry, valid after next() returned true.
    const std::vector<std::uint8_t>& key() const;
    RowLocation location() const;
    std::uint32_t leafPage() const; // the leaf page holding the current entry
    std::size_t depth() const;      // pages from the root down to that leaf, both counted

    const Table& table() const;
    const Index& index() const;

    struct State;

private:
    friend class Database;
    explicit IndexCursor(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace varzelun::jet
