// An index page with its entries' keys together in one byte buffer, so that adding or removing an
// entry moves only small fixed-size records: the index writer changes pages in this form, lookups
// read them, and it is the one codec of index pages (IndexPage.h decodes and encodes through it).
//
//   IndexNode node = IndexNode::decode(bytes, 57, "deck.mdb");
//   node.insert(node.lowerBound(key, row), key, row, 0);
//   node.erase(0);
//   if (node.storedSize() > format::indexPage::Capacity) { ... split ... }
//   node.encode(bytes);
#pragma once

#include "IndexPage.h"

#include <span>

namespace varzelun::jet {

class IndexNode {
public:
    using Key = std::span<const std::uint8_t>;

    IndexNode() = default;
    explicit IndexNode(const IndexPage& page);
    // The page with these entries, each key copied.
    IndexPage page() const;

    // Decodes one page of `bytes.size()` == format::PageSize bytes read from page `number` of
    // `fileName`; throws varzelun::BadFileError as IndexPage::decode says.
    static IndexNode decode(std::span<const std::uint8_t> bytes, std::uint32_t number, const std::string& fileName);
    // Writes the page's format::PageSize bytes as IndexPage::encode says; throws varzelun::Error when
    // the entries do not fit.
    void encode(std::span<std::uint8_t> bytes) const;

    std::uint32_t number = 0;
    bool leaf = true;
    std::uint32_t owner = 0;
    std::uint32_t previous = 0;
    std::uint32_t next = 0;
    std::uint32_t tail = 0;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    Key key(std::size_t at) const { return {m_keys.data() + m_entries[at].keyAt, m_entries[at].keySize}; }
    RowLocation row(std::size_t at) const { return m_entries[at].row; }
    std::uint32_t child(std::size_t at) const { return m_entries[at].child; }
    // Whether entry `at` is exactly (key, row).
    bool holds(std::size_t at, Key key, RowLocation row) const;
    // The first entry not before (key, row) in index order (key bytes compared unsigned, then the
    // row); size() when there is none.
    std::size_t lowerBound(Key key, RowLocation row) const;

    void insert(std::size_t at, Key key, RowLocation row, std::uint32_t child);
    void erase(std::size_t at);
    void set(std::size_t at, Key key, RowLocation row);
    // Entries [first, last) appended to `to`, then removed from this node.
    void moveTo(std::size_t first, std::size_t last, IndexNode& to);
    void clear();

    // The sum of the entries' key sizes, and the bytes they take once stored (IndexPage::storedSize).
    std::size_t keyBytes() const { return m_keyBytes; }
    std::size_t storedSize() const;

private:
    struct Entry {
        std::uint32_t keyAt = 0; // in m_keys
        std::uint32_t keySize = 0;
        RowLocation row;
        std::uint32_t child = 0;
    };
    void append(Key key, RowLocation row, std::uint32_t child, std::size_t at);

    std::vector<std::uint8_t> m_keys; // keys of the entries, and of removed ones until compacted
    std::vector<Entry> m_entries;
    std::size_t m_keyBytes = 0;
};

} // namespace varzelun::jet
