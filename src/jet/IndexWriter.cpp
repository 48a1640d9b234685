// Adding and removing index entries: finding the leaf, rewriting pages, splitting full ones.
#include "IndexWriter.h"

#include "Format.h"
#include "IndexPage.h"
#include "IndexPageCache.h"
#include "UsageMapWriter.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace varzelun::jet {

namespace {

namespace ip = format::indexPage;

// Keeps the index trees of one table in step with its rows. The constructor lists each real index
// once, and the position in that list is the number r that insert() and remove() take and the
// order in which keys() returns its results. For a row, keys() encodes the values and
// requireUnique() checks them without changing a page; insert() does not check uniqueness itself,
// so that call has to come first. insert() and remove() record their way from root to leaf in
// m_path, and split() then works back up it, dividing overfull pages and reporting changed ones to
// the page cache.
constexpr std::size_t NoColumn = std::numeric_limits<std::size_t>::max();
// Deeper trees than this are taken for a loop in the file.
constexpr std::size_t MaxDepth = 32;

// Index order: key bytes compared unsigned, then the row. True when `entry` comes before (key, row).
bool less(const IndexPage::Entry& entry, const std::vector<std::uint8_t>& key, RowLocation row) {
    const std::size_t common = std::min(entry.key.size(), key.size());
    // The test for zero keeps memcmp away from the data pointer of an empty vector, which may be
    // null.
    const int order = common == 0 ? 0 : std::memcmp(entry.key.data(), key.data(), common);
    if (order != 0) {
        return order < 0;
    }
    // When one key is the beginning of the other, the shorter sorts first: 7F 01 comes before 7F
    // 01 00.
    if (entry.key.size() != key.size()) {
        return entry.key.size() < key.size();
    }
    return entry.row.page != row.page ? entry.row.page < row.page : entry.row.slot < row.slot;
}

// First entry not before (key, row).
std::size_t lowerBound(const std::vector<IndexPage::Entry>& entries, const std::vector<std::uint8_t>& key,
                       RowLocation row) {
    // The binary search relies on the entries being in the order of less(). The result is
    // entries.size() when they all come before (key, row), which on an intermediate page means the
    // tail.
    return static_cast<std::size_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [&](const IndexPage::Entry& entry) { return less(entry, key, row); }) -
        entries.begin());
}

std::string indexText(const Index& index) {
    return index.name.empty() ? "an unnamed index" : "the index '" + index.name + "'";
}

using Held = IndexPageCache::Held;

// The caller supplies the total key bytes: the running count of a held page, or a fresh sum for a
// page just put together.
bool fits(const IndexPage& page, std::size_t keyBytes) {
    return page.storedSize(keyBytes) <= ip::Capacity;
}

// Changes of a held page's entries that keep its key byte count.
void insertEntry(Held& held, std::size_t at, IndexPage::Entry entry) {
    // The size is read before the entry is moved from, since the key is empty or unspecified
    // afterwards.
    held.keyBytes += entry.key.size();
    held.page.entries.insert(held.page.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

void eraseEntry(Held& held, std::size_t at) {
    held.keyBytes -= held.page.entries[at].key.size();
    held.page.entries.erase(held.page.entries.begin() + static_cast<std::ptrdiff_t>(at));
}

// Replaces key and row but leaves the child, so an intermediate entry still leads to the same
// page. The old key's size comes off the count first: 40 bytes with a 10-byte key replaced by a
// 12-byte one gives 42.
void setEntry(Held& held, std::size_t at, const std::vector<std::uint8_t>& key, RowLocation row) {
    IndexPage::Entry& entry = held.page.entries[at];
    held.keyBytes = held.keyBytes - entry.key.size() + key.size();
    entry.key = key;
    entry.row = row;
}

} // namespace

// A page on the path from the root (the cache's), the entry the path follows from it
// (entries.size(): the tail), and whether this write changed it.
struct IndexWriter::Node {
    // Points into the page cache, which owns the page. It must stay valid while other pages are
    // loaded or added during the same write.
    Held* held = nullptr;
    std::size_t position = 0;
    bool changed = false;
};

IndexWriter::IndexWriter(Database::Impl& db, Pager& pager, IndexPageCache& pages, const Table& table)
    : m_db(db), m_pager(pager), m_pages(pages), m_table(table) {
    for (const Index& index : table.indexes) {
        // Several Index records may share one real index. Listing it twice would insert or remove
        // each row's entry twice.
        const auto known = std::find_if(m_reals.begin(), m_reals.end(),
                                        [&](const Real& real) { return real.index->realIndex == index.realIndex; });
        if (known != m_reals.end()) {
            continue;
        }
        Real real;
        // Points into the table's own list of indexes, so the table must outlive the writer and
        // that list must not be reallocated.
        real.index = &index;
        for (const std::uint16_t number : index.columnNumbers) {
            const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                             [&](const Column& c) { return c.number == number; });
            // Column numbers are turned into positions in table.columns, as row values are looked
            // up by position. A number that no column has becomes NoColumn.
            real.columns.push_back(
                column == table.columns.end() ? NoColumn : static_cast<std::size_t>(column - table.columns.begin()));
        }
        m_reals.push_back(std::move(real));
    }
    // Collects the positions of columns that at least one index uses, each once and in table
    // order.
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::uint16_t number = table.columns[i].number;
        if (std::any_of(table.indexes.begin(), table.indexes.end(), [&](const Index& index) {
                return std::find(index.columnNumbers.begin(), index.columnNumbers.end(), number) !=
                       index.columnNumbers.end();
            })) {
            m_indexedColumns.push_back(i);
        }
    }
}

IndexWriter::~IndexWriter() = default;

// Returns one item per real index, in the order of m_reals. An item without a value means the row
// has no entry in that index, which differs from an entry whose key is made of nulls.
IndexWriter::Keys IndexWriter::keys(const std::vector<Value>& values) const {
    Keys keys;
    keys.reserve(m_reals.size());
    for (const Real& real : m_reals) {
        std::string key;
        bool allNull = true;
        for (std::size_t i = 0; i < real.columns.size(); ++i) {
            const std::size_t column = real.columns[i];
            // An index column that the table lacks is encoded as a null Long, so the later columns
            // keep their place in the key.
            const Value value = column == NoColumn ? Value::null() : values.at(column);
            const ColumnType type = column == NoColumn ? ColumnType::Long : m_table.columns[column].type;
            allNull = allNull && value.isNull();
            appendColumnKey(type, real.index->ascending[i], value, key);
        }
        // One value that is not null is enough to give the row an entry, even when the index
        // ignores nulls.
        if (allNull && (real.index->flags & format::realIndex::IgnoreNullsFlag) != 0) {
            keys.emplace_back();
        } else {
            keys.emplace_back(std::vector<std::uint8_t>(key.begin(), key.end()));
        }
    }
    return keys;
}

// Checks every index before the caller changes one, so a refused row leaves the trees as they
// were. `self` is the row being updated, whose own entry does not count as a duplicate.
void IndexWriter::requireUnique(const Keys& keys, const std::vector<Value>& values, std::optional<RowLocation> self) {
    for (std::size_t r = 0; r < m_reals.size(); ++r) {
        const Real& real = m_reals[r];
        if (!keys[r]) {
            continue;
        }
        std::string shown;
        bool anyNull = false;
        for (const std::size_t column : real.columns) {
            const Value value = column == NoColumn ? Value::null() : values.at(column);
            anyNull = anyNull || value.isNull();
            shown += (shown.empty() ? "" : ", ") + (value.isNull() ? std::string("null") : value.displayText());
        }
        const std::uint8_t flags = real.index->flags;
        if (anyNull && (flags & format::realIndex::RequiredFlag) != 0) {
            throw Error(m_db.name + ": " + indexText(*real.index) + " of table '" + m_table.name +
                        "' needs a value in each of its columns; nothing was written");
        }
        // A key with a null in any column is exempt from uniqueness, so two rows may both hold (5,
        // null) in a unique index.
        if (anyNull || (flags & format::realIndex::UniqueFlag) == 0) {
            continue;
        }
        const auto holder = findKey(real.index->rootPage, *keys[r]);
        if (holder && (!self || !(*holder == *self))) {
            throw Error(m_db.name + ": " + indexText(*real.index) + " of table '" + m_table.name +
                        "' already holds the value " + shown + "; nothing was written");
        }
    }
}

// Every page number read from an index page goes through here before it is followed. The range
// test precedes the cache lookup, and the owner test keeps a wrong link from leading a write into
// another table's index.
IndexPageCache::Held& IndexWriter::load(std::uint32_t number) {
    if (number == 0 || number >= m_pager.pageCount()) {
        m_db.bad("an index of table '" + m_table.name + "' names page " + std::to_string(number) +
                 ", which lies outside the file");
    }
    Held& held = m_pages.page(number);
    if (held.page.owner != m_table.tdefPage) {
        m_db.bad("index page " + std::to_string(number) + " belongs to another table than '" + m_table.name + "'");
    }
    return held;
}

std::optional<RowLocation> IndexWriter::findKey(std::uint32_t root, const std::vector<std::uint8_t>& key) {
    const IndexPage* page = &load(root).page;
    for (std::size_t depth = 0; !page->leaf; ++depth) {
        if (depth > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        const auto& entries = page->entries;
        // The default RowLocation stands for the lowest row, so the search finds the first entry
        // with this key whichever row it names. That holds as long as the default sorts no later
        // than a stored row.
        const std::size_t at = lowerBound(entries, key, RowLocation{});
        const std::uint32_t child = at < entries.size() ? entries[at].child : page->tail;
        // Past the last entry of a page without a tail there is no larger key below, so the key is
        // absent.
        if (child == 0) {
            return std::nullopt;
        }
        page = &load(child).page;
    }
    // The first entry with the key may lie on a later leaf when this one ends before it.
    for (std::size_t hops = 0; hops <= MaxDepth; ++hops) {
        const auto& entries = page->entries;
        const std::size_t at = lowerBound(entries, key, RowLocation{});
        if (at < entries.size()) {
            return entries[at].key == key ? std::optional<RowLocation>(entries[at].row) : std::nullopt;
        }
        if (page->next == 0) {
            return std::nullopt;
        }
        page = &load(page->next).page;
    }
    return std::nullopt;
}

// Splits every changed page of `path` that no longer fits, from the leaf up, and marks every changed
// page for the cache.
void IndexWriter::split(const Real& real, std::vector<Node>& path) {
    const auto usageMap = real.index->usageMap;
    const auto newPage = [&](IndexPage& page) -> Held& {
        // The page needs its number before it is recorded in the usage map and handed to the
        // cache. A usageMap of 0 means there is no map to update.
        page.number = allocatePage(m_db, m_pager);
        if (usageMap != 0) {
            addToUsageMap(m_db, m_pager, usageMap, page.number);
        }
        return m_pages.add(std::move(page));
    };
    const auto cut = [](const IndexPage& page) {
        // The middle of the page's bytes, with at least one entry on each side.
        const auto& entries = page.entries;
        std::size_t total = 0;
        for (const auto& entry : entries) {
            total += entry.key.size();
        }
        std::size_t seen = 0;
        std::size_t at = 0;
        // With four 10-byte keys, two are taken (20 * 2 <= 40) and the third is not (30 * 2 > 40),
        // so the cut is at 2. With keys of 30 and 10 bytes the loop stops at 0, and the clamp
        // moves the cut to 1.
        while (at + 1 < entries.size() && (seen + entries[at].key.size()) * 2 <= total) {
            seen += entries[at].key.size();
            ++at;
        }
        return std::clamp<std::size_t>(at, 1, entries.size() - 1);
    };
    // Builds the entry a parent holds for this page: the page's last key and row, with the page as
    // child. The page must already have its number.
    const auto lastOf = [](const IndexPage& page) {
        IndexPage::Entry entry = page.entries.back();
        entry.child = page.number;
        return entry;
    };
    // Going from the leaf up matters: dividing a page adds an entry to its parent, which may
    // overflow in turn and is then handled on the next round.
    for (std::size_t level = path.size(); level-- > 0;) {
        Node& node = path[level];
        if (!node.changed) {
            continue;
        }
        Held& held = *node.held;
        IndexPage& page = held.page;
        if (!fits(page, held.keyBytes)) {
            const std::size_t at = cut(page);
            auto& entries = page.entries;
            const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(at);
            IndexPage lower;
            lower.leaf = page.leaf;
            lower.owner = m_table.tdefPage;
            lower.entries.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(middle));
            // The index names its root by page number, so the root cannot move. The tree grows one
            // level here, and the old root becomes an intermediate page over the two halves.
            if (level == 0) {
                // The root keeps its page: its entries move to two new pages below it.
                IndexPage upper;
                upper.leaf = page.leaf;
                upper.owner = m_table.tdefPage;
                upper.entries.assign(std::make_move_iterator(middle), std::make_move_iterator(entries.end()));
                // The tail follows the greatest keys, so it goes with the upper half. The lower
                // half gets none, which is why its last entry can stand for it in the root.
                upper.tail = page.tail;
                if (!fits(lower, lower.keyBytes()) || !fits(upper, upper.keyBytes())) {
                    throw Error("internal error: an index page cannot be split");
                }
                IndexPage& low = newPage(lower).page;
                IndexPage& high = newPage(upper).page;
                low.next = high.number;
                high.previous = low.number;
                page.leaf = false;
                page.entries = {lastOf(low)};
                page.tail = 0;
                if (high.tail != 0) {
                    page.tail = high.number; // its last entry is not the last key below it
                } else {
                    page.entries.push_back(lastOf(high));
                }
            } else {
                // The lower half moves to a new page linked in before this one.
                lower.previous = page.previous;
                lower.next = page.number;
                // This page keeps the upper half and its number, so the parent's entry or tail
                // that leads here stays right and only the lower half needs a new entry.
                entries.erase(entries.begin(), middle);
                if (!fits(lower, lower.keyBytes()) || !fits(page, page.keyBytes())) {
                    throw Error("internal error: an index page cannot be split");
                }
                IndexPage& low = newPage(lower).page;
                page.previous = low.number;
                // The page before this one still names it as next. Without the update a walk along
                // the chain would skip the new page.
                if (low.previous != 0) {
                    Held& before = load(low.previous);
                    before.page.next = low.number;
                    m_pages.changed(before);
                }
                Node& parent = path[level - 1];
                // The new entry goes just before the one leading here, and the position moves on
                // to keep pointing at this page. At position 1, the lower half takes 1 and this
                // page is then at 2; if the path followed the tail, the new entry becomes the
                // last.
                insertEntry(*parent.held, parent.position, lastOf(low));
                ++parent.position;
                parent.changed = true;
            }
            // Entries were moved out directly rather than through eraseEntry, so the running count
            // is taken afresh.
            held.keyBytes = page.keyBytes();
        }
        m_pages.changed(held);
    }
}

void IndexWriter::insert(std::size_t r, const std::vector<std::uint8_t>& key, RowLocation row) {
    const Real& real = m_reals.at(r);
    // m_path is shared by insert() and remove() and cleared at the start of each, so neither may
    // run while the other still uses it.
    std::vector<Node>& path = m_path;
    path.clear();
    path.push_back({&load(real.index->rootPage)});
    while (!path.back().held->page.leaf) {
        // The path counts the pages loaded so far, so a 33rd page that is still not a leaf ends
        // the descent.
        if (path.size() > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        Node& node = path.back();
        const IndexPage& page = node.held->page;
        node.position = lowerBound(page.entries, key, row);
        if (node.position == page.entries.size() && page.tail == 0) {
            if (page.entries.empty()) {
                m_db.bad("index page " + std::to_string(page.number) + " has no entries and no tail");
            }
            // Beyond the last key: the last child takes it, and its entry the new last key.
            node.position = page.entries.size() - 1;
            // With entries ending at 10 and 20 and no tail, key 25 turns the second into 25 and
            // goes down to its child. Otherwise the parent would name a last key smaller than one
            // below it, and a search for 25 would stop here.
            setEntry(*node.held, node.position, key, row);
            node.changed = true;
        }
        const std::uint32_t child = node.position < page.entries.size() ? page.entries[node.position].child : page.tail;
        // Adding to the path may move its nodes, so `node` must not be used after this. Its
        // position is already set by now.
        path.push_back({&load(child)});
    }
    Node& leaf = path.back();
    const auto& entries = leaf.held->page.entries;
    const std::size_t at = lowerBound(entries, key, row);
    // Key and row must both match. The same key with another row is a separate entry, as an index
    // that is not unique allows.
    if (at < entries.size() && entries[at].key == key && entries[at].row == row) {
        split(real, path); // already there; an intermediate entry may have changed on the way
        return;
    }
    insertEntry(*leaf.held, at, IndexPage::Entry{key, row, 0});
    leaf.changed = true;
    split(real, path);
}

// The key must be the one the row was stored under, so for an update it is made from the old
// values. The search uses key and row together, which picks the right entry among equal keys.
void IndexWriter::remove(std::size_t r, const std::vector<std::uint8_t>& key, RowLocation row) {
    const Real& real = m_reals.at(r);
    const auto missing = [&] {
        m_db.bad(indexText(*real.index) + " of table '" + m_table.name + "' has no entry for the row at page " +
                 std::to_string(row.page) + " row " + std::to_string(row.slot));
    };
    std::vector<Node>& path = m_path;
    path.clear();
    path.push_back({&load(real.index->rootPage)});
    while (!path.back().held->page.leaf) {
        if (path.size() > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        Node& node = path.back();
        const IndexPage& page = node.held->page;
        node.position = lowerBound(page.entries, key, row);
        const std::uint32_t child = node.position < page.entries.size() ? page.entries[node.position].child : page.tail;
        if (child == 0) {
            missing();
        }
        path.push_back({&load(child)});
    }
    Node& leaf = path.back();
    const auto& entries = leaf.held->page.entries;
    const std::size_t at = lowerBound(entries, key, row);
    // The end test comes first because the other two read the entry at that position.
    if (at == entries.size() || entries[at].key != key || !(entries[at].row == row)) {
        missing();
    }
    // A leaf left empty stays in the tree and in the chain of leaves; findKey() passes over it by
    // its next link.
    eraseEntry(*leaf.held, at);
    leaf.changed = true;
    // Where the entry was the last below a parent's entry, that entry takes the new last one.
    for (std::size_t level = path.size() - 1; level > 0; --level) {
        const IndexPage& child = path[level].held->page;
        Node& parent = path[level - 1];
        // A path through the tail has no entry to correct, and the levels above do not end with
        // this page's last entry either.
        if (parent.position >= parent.held->page.entries.size()) {
            break;
        }
        const IndexPage::Entry& entry = parent.held->page.entries[parent.position];
        // An empty child has no last entry to offer, so the parent keeps the old key as an upper
        // bound. A child with a tail has greater keys below the tail than its own last entry
        // shows.
        if (entry.key != key || !(entry.row == row) || child.entries.empty() || (!child.leaf && child.tail != 0)) {
            break;
        }
        setEntry(*parent.held, parent.position, child.entries.back().key, child.entries.back().row);
        parent.changed = true;
    }
    // A removal can also lengthen a page, when a parent's entry takes a longer key than it had.
    // This call covers that and reports the changed pages to the cache.
    split(real, path);
}

} // namespace varzelun::jet
