// Bulk writes of index entries (see IndexWriter.h): the entries kept while many rows change, the
// unique indexes' check over them, and applying them to the trees, one by one or by rebuilding.
#include "IndexWriter.h"

#include "Format.h"
#include "IndexNode.h"
#include "IndexPageCache.h"
#include "UsageMapWriter.h"
#include "jet/Budgets.h"
#include "jet/LargeAllocator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

namespace varzelun::jet {

namespace {

// Entry changes of one table made one by one before the writer starts keeping them.
constexpr std::size_t KeepAfter = 512;
// Bytes of kept entries of one table past which they are applied at once, the change going on.
constexpr std::size_t Budget = budget::KeptIndexBytes;
// The same for a new file, whose trees are rebuilt whole each time.
constexpr std::size_t NewFileBudget = budget::KeptIndexBytesNewFile;
// A tree is rebuilt when the kept changes are at least this fraction of its entries (1 / n).
constexpr std::size_t RebuildFraction = 4;
constexpr std::size_t MaxDepth = 32;
// Percent of a page's room that the leaves of a new file's trees are filled to.
constexpr std::size_t NewLeafFill = 90;
// Kept entries sorted by a radix sort of their first key bytes from this many on.
constexpr std::size_t RadixSortFrom = 4096;

using Bytes = std::span<const std::uint8_t>;

int compareKeys(Bytes a, Bytes b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (const int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n); order != 0) {
        return order;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Index order: key bytes unsigned, then the row.
int compareEntries(Bytes a, RowLocation ra, Bytes b, RowLocation rb) {
    if (const int order = compareKeys(a, b); order != 0) {
        return order;
    }
    if (ra.page != rb.page) {
        return ra.page < rb.page ? -1 : 1;
    }
    return ra.slot < rb.slot ? -1 : ra.slot > rb.slot ? 1 : 0;
}

std::uint64_t hashKey(Bytes key) {
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (const std::uint8_t byte : key) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// Entries in one buffer of key bytes.
struct EntryList {
    struct Entry {
        std::uint32_t at = 0; // in keys, which Budget keeps far below 4 GiB
        std::uint16_t size = 0;
        std::uint16_t slot = 0;
        std::uint32_t page = 0;
        RowLocation row() const { return {page, slot}; }
    };
    std::vector<std::uint8_t> keys;
    std::vector<Entry> entries;

    void add(Bytes key, RowLocation row) {
        entries.push_back(
            {static_cast<std::uint32_t>(keys.size()), static_cast<std::uint16_t>(key.size()), row.slot, row.page});
        keys.insert(keys.end(), key.begin(), key.end());
    }
    std::size_t bytes() const { return keys.size() + entries.size() * sizeof(Entry); }
    // Room for `bytes` of keys and for as many entries as fit in `bytes`, taken at once: room not
    // written yet takes no memory, and the entries are never copied to grow.
    void reserve(std::size_t bytes) {
        keys.reserve(bytes);
        entries.reserve(bytes / sizeof(Entry));
    }
    Bytes key(const Entry& entry) const { return {keys.data() + entry.at, entry.size}; }
    void clear() {
        keys = {};
        entries = {};
    }
};

// Positions of an EntryList's entries by key: open addressing, 0 for an empty slot.
class KeyTable {
public:
    void add(const EntryList& list, std::size_t position) {
        if (2 * (m_count + 1) > m_slots.size()) {
            grow(list);
        }
        place(list, position);
        ++m_count;
    }
    // Calls `visit(position)` for every entry whose key is `key`.
    template <typename Visit> void forEach(const EntryList& list, Bytes key, Visit visit) const {
        if (m_slots.empty()) {
            return;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hashKey(key) & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
            const std::size_t position = m_slots[slot] - 1;
            if (compareKeys(list.key(list.entries[position]), key) == 0) {
                visit(position);
            }
        }
    }
    void clear() {
        m_slots = {};
        m_count = 0;
    }

private:
    void place(const EntryList& list, std::size_t position) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hashKey(list.key(list.entries[position])) & mask;
        while (m_slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = static_cast<std::uint32_t>(position + 1);
    }
    void grow(const EntryList& list) {
        std::vector<std::uint32_t> old = std::exchange(m_slots, std::vector<std::uint32_t>(std::max<std::size_t>(
                                                                    64, 2 * std::max<std::size_t>(m_slots.size(), 1))));
        for (const std::uint32_t value : old) {
            if (value != 0) {
                place(list, value - 1);
            }
        }
    }
    std::vector<std::uint32_t> m_slots;
    std::size_t m_count = 0;
};

} // namespace

// The kept changes of one real index.
struct IndexWriter::Pending {
    EntryList adds;
    EntryList removes;
    KeyTable addsByKey; // unique indexes only
    KeyTable removesByKey;
    bool unique = false;

    bool empty() const { return adds.entries.empty() && removes.entries.empty(); }
    bool removed(Bytes key, RowLocation row) const {
        bool found = false;
        removesByKey.forEach(removes, key, [&](std::size_t at) { found = found || removes.entries[at].row() == row; });
        return found;
    }
    void clear() {
        adds.clear();
        removes.clear();
        addsByKey.clear();
        removesByKey.clear();
    }
};

// Kept entries in index order, as positions in their list. Its buffers, made at their full size, come
// in large blocks (LargeAllocator.h), which the next index's sort takes again.
struct IndexWriter::Sorted {
    const EntryList* list = nullptr;
    LargeVector<std::uint32_t> order;

    // Sorted by the keys' first eight bytes, then by whole entries where those are equal.
    explicit Sorted(const EntryList& entries) : list(&entries) {
        struct Item {
            std::uint64_t head;
            std::uint32_t position;
        };
        LargeVector<Item> items(entries.entries.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Bytes key = entries.key(entries.entries[i]);
            std::uint64_t head = 0;
            for (std::size_t b = 0; b < 8; ++b) {
                head = (head << 8) | (b < key.size() ? key[b] : 0);
            }
            items[i] = {head, static_cast<std::uint32_t>(i)};
        }
        const auto before = [&](const Item& a, const Item& b) {
            if (a.head != b.head) {
                return a.head < b.head;
            }
            const auto& x = entries.entries[a.position];
            const auto& y = entries.entries[b.position];
            return compareEntries(entries.key(x), x.row(), entries.key(y), y.row()) < 0;
        };
        // Rows added one after another often come in key order already (new IDs).
        if (std::is_sorted(items.begin(), items.end(), before)) {
        } else if (items.size() < RadixSortFrom) {
            std::sort(items.begin(), items.end(), before);
        } else {
            // By the heads, a byte at a time from the last, in a pass only for the bytes in which
            // they differ; then each run of equal heads by the whole entries.
            LargeVector<Item> sorted(items.size());
            for (unsigned shift = 0; shift < 64; shift += 8) {
                std::array<std::size_t, 257> starts{};
                for (const Item& item : items) {
                    ++starts[((item.head >> shift) & 0xFF) + 1];
                }
                if (std::find(starts.begin() + 1, starts.end(), items.size()) != starts.end()) {
                    continue;
                }
                for (std::size_t b = 1; b < starts.size(); ++b) {
                    starts[b] += starts[b - 1];
                }
                for (const Item& item : items) {
                    sorted[starts[(item.head >> shift) & 0xFF]++] = item;
                }
                items.swap(sorted);
            }
            for (auto run = items.begin(); run != items.end();) {
                const auto end =
                    std::find_if(run, items.end(), [&](const Item& item) { return item.head != run->head; });
                if (end - run > 1) {
                    std::sort(run, end, before);
                }
                run = end;
            }
        }
        order.reserve(items.size());
        for (const Item& item : items) {
            order.push_back(item.position);
        }
    }
    // Leaves out the positions marked in `dropped` (by position in the list).
    void drop(const std::vector<bool>& dropped) {
        std::erase_if(order, [&](std::uint32_t position) { return dropped[position]; });
    }
    std::size_t size() const { return order.size(); }
    Bytes key(std::size_t i) const { return list->key(list->entries[order[i]]); }
    RowLocation row(std::size_t i) const { return list->entries[order[i]].row(); }
};

IndexWriter::~IndexWriter() = default;

void IndexWriter::insert(std::size_t r, const std::vector<std::uint8_t>& key, RowLocation row) {
    if (m_pending.empty() && ++m_writes < KeepAfter) {
        insertNow(r, key, row);
        return;
    }
    if (m_pending.empty()) {
        for (const Real& real : m_reals) {
            auto& pending = m_pending.emplace_back(std::make_shared<Pending>());
            pending->unique = (real.index->flags & format::realIndex::UniqueFlag) != 0;
            if (m_pager.building()) {
                pending->adds.reserve(NewFileBudget); // a new file's rows are all added
            }
        }
    }
    Pending& pending = *m_pending.at(r);
    pending.adds.add(key, row);
    if (pending.unique) {
        pending.addsByKey.add(pending.adds, pending.adds.entries.size() - 1);
    }
    keepWithinBudget();
}

void IndexWriter::keepWithinBudget() {
    std::size_t kept = 0;
    for (const auto& pending : m_pending) {
        kept += pending->adds.bytes() + pending->removes.bytes();
    }
    m_overBudget = kept > (m_pager.building() ? NewFileBudget : Budget);
}

void IndexWriter::remove(std::size_t r, const std::vector<std::uint8_t>& key, RowLocation row) {
    if (m_pending.empty()) {
        ++m_writes;
        removeNow(r, key, row);
        return;
    }
    Pending& pending = *m_pending.at(r);
    pending.removes.add(key, row);
    if (pending.unique) {
        pending.removesByKey.add(pending.removes, pending.removes.entries.size() - 1);
    }
    keepWithinBudget();
}

bool IndexWriter::heldElsewhere(std::size_t r, const std::vector<std::uint8_t>& key, std::optional<RowLocation> self) {
    const auto other = [&](RowLocation row) { return !self || !(row == *self); };
    const Pending* pending = m_pending.empty() ? nullptr : m_pending[r].get();
    // A key beyond the tree's greatest (new IDs, one after another) needs no descent.
    const std::vector<std::uint8_t>* greatest = greatestKey(r);
    const auto holder =
        greatest != nullptr && *greatest < key ? std::nullopt : findKey(m_reals[r].index->rootPage, key);
    if (holder && other(*holder) && (pending == nullptr || !pending->removed(key, *holder))) {
        return true;
    }
    bool held = false;
    if (pending != nullptr) {
        pending->addsByKey.forEach(pending->adds, key, [&](std::size_t at) {
            const RowLocation row = pending->adds.entries[at].row();
            held = held || (other(row) && !pending->removed(key, row));
        });
    }
    return held;
}

void IndexWriter::flush() {
    m_overBudget = false;
    for (std::size_t r = 0; r < m_pending.size(); ++r) {
        Pending& pending = *m_pending[r];
        if (pending.empty()) {
            continue;
        }
        // An entry added and removed again within the change is neither.
        Sorted adds(pending.adds);
        Sorted removes(pending.removes);
        std::vector<bool> addCancelled(pending.adds.entries.size());
        std::vector<bool> removeCancelled(pending.removes.entries.size());
        bool cancelled = false;
        for (std::size_t a = 0, b = 0; a < adds.size() && b < removes.size();) {
            const int order = compareEntries(adds.key(a), adds.row(a), removes.key(b), removes.row(b));
            if (order == 0) {
                addCancelled[adds.order[a++]] = true;
                removeCancelled[removes.order[b++]] = true;
                cancelled = true;
            } else if (order < 0) {
                ++a;
            } else {
                ++b;
            }
        }
        if (cancelled) {
            adds.drop(addCancelled);
            removes.drop(removeCancelled);
        }
        const Real& real = m_reals[r];
        const IndexNode& root = load(real.index->rootPage).node;
        const std::uint32_t rows = format::u32(m_pager.read(m_table.tdefPage).data() + format::tdef::RowCount);
        const std::size_t stored = rows + removes.size() > adds.size() ? rows + removes.size() - adds.size() : 0;
        // A new file's trees are always rebuilt: their pages end up full.
        if (m_pager.building() || (root.leaf && root.empty()) ||
            RebuildFraction * (adds.size() + removes.size()) >= stored) {
            rebuild(r, adds, removes);
        } else {
            for (std::size_t i = 0; i < removes.size(); ++i) {
                removeNow(r, removes.key(i), removes.row(i));
            }
            for (std::size_t i = 0; i < adds.size(); ++i) {
                insertNow(r, adds.key(i), adds.row(i));
            }
        }
        pending.clear();
    }
}

void IndexWriter::rebuild(std::size_t r, const Sorted& adds, const Sorted& removes) {
    m_greatestKnown[r] = false;
    const Real& real = m_reals[r];
    const std::uint32_t rootPage = real.index->rootPage;
    const std::uint32_t usageMap = real.index->usageMap;

    // 1. The tree as it stands: its pages below the root, and its entries in order.
    std::vector<std::uint32_t> oldPages;
    EntryList stored;
    {
        std::vector<std::uint32_t> level{rootPage};
        for (std::size_t depth = 0; !level.empty(); ++depth) {
            if (depth > MaxDepth || oldPages.size() > m_pager.pageCount()) {
                m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
            }
            std::vector<std::uint32_t> below;
            for (const std::uint32_t number : level) {
                const IndexNode& node = load(number).node;
                if (node.leaf) {
                    for (std::size_t i = 0; i < node.size(); ++i) {
                        if (!stored.entries.empty() &&
                            compareEntries(stored.key(stored.entries.back()), stored.entries.back().row(), node.key(i),
                                           node.row(i)) >= 0) {
                            m_db.bad("index page " + std::to_string(number) + " of table '" + m_table.name +
                                     "' holds its entries out of order");
                        }
                        stored.add(node.key(i), node.row(i));
                    }
                } else {
                    for (std::size_t i = 0; i < node.size(); ++i) {
                        below.push_back(node.child(i));
                    }
                    if (node.tail != 0) {
                        below.push_back(node.tail);
                    }
                }
                if (number != rootPage) {
                    oldPages.push_back(number);
                }
                m_pages.drop(number);
                m_pager.spill();
            }
            level = std::move(below);
        }
    }
    std::sort(oldPages.begin(), oldPages.end());
    std::size_t reused = 0;
    const auto take = [&]() -> std::uint32_t {
        if (reused < oldPages.size()) {
            return oldPages[reused++];
        }
        const std::uint32_t page = allocatePage(m_db, m_pager);
        if (usageMap != 0) {
            addToUsageMap(m_db, m_pager, usageMap, page);
        }
        return page;
    };
    const auto write = [&](IndexNode& node) {
        node.owner = m_table.tdefPage;
        node.encode(m_pager.write(node.number));
        m_pager.spill();
    };

    // 2. The new levels, filled page after page. A level's page is written once the next page's
    // number is known; its last entry goes up to the level above.
    struct Level {
        IndexNode node;                   // being filled
        std::optional<IndexNode> waiting; // full, numbered, its next page not yet known
        bool closedAny = false;
    };
    struct Builder {
        std::deque<Level> levels; // references stay valid as levels are added
        std::function<std::uint32_t()> take;
        std::function<void(IndexNode&)> write;
        std::size_t leafBytes = format::indexPage::Capacity; // what a leaf is filled to

        Level& at(std::size_t level) {
            while (levels.size() <= level) {
                levels.emplace_back();
                levels.back().node.leaf = levels.size() == 1;
            }
            return levels[level];
        }
        // `node`, numbered, follows the waiting page of its level, which can now be written.
        void settle(std::size_t level, IndexNode&& node) {
            Level& here = levels[level];
            node.previous = here.waiting ? here.waiting->number : 0;
            if (here.waiting) {
                here.waiting->next = node.number;
                write(*here.waiting);
            }
            const std::size_t last = node.size() - 1;
            const std::vector<std::uint8_t> lastKey(node.key(last).begin(), node.key(last).end());
            const RowLocation lastRow = node.row(last);
            const std::uint32_t number = node.number;
            here.waiting = std::move(node);
            push(level + 1, number, lastKey, lastRow);
        }
        void push(std::size_t level, std::uint32_t child, Bytes key, RowLocation row) {
            Level& here = at(level);
            here.node.insert(here.node.size(), key, row, child);
            if (here.node.storedSize() <= (level == 0 ? leafBytes : format::indexPage::Capacity) ||
                here.node.size() == 1) {
                return;
            }
            here.node.erase(here.node.size() - 1);
            IndexNode full = std::move(here.node);
            here.node = IndexNode();
            here.node.leaf = full.leaf;
            here.node.insert(0, key, row, child);
            full.number = take();
            here.closedAny = true;
            settle(level, std::move(full));
        }
    };
    Builder builder;
    builder.take = take;
    builder.write = write;
    // A new file's leaves keep room for later entries, so that adding some (an import) rewrites its
    // leaves instead of splitting every one of them.
    if (m_pager.building()) {
        builder.leafBytes = format::indexPage::Capacity * NewLeafFill / 100;
    }

    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t s = 0;
    const auto storedKey = [&](std::size_t i) { return stored.key(stored.entries[i]); };
    while (s < stored.entries.size() || a < adds.size()) {
        const bool fromStored =
            a >= adds.size() || (s < stored.entries.size() &&
                                 compareEntries(storedKey(s), stored.entries[s].row(), adds.key(a), adds.row(a)) <= 0);
        const Bytes key = fromStored ? storedKey(s) : adds.key(a);
        const RowLocation row = fromStored ? stored.entries[s].row() : adds.row(a);
        (fromStored ? s : a)++;
        if (b < removes.size() && compareEntries(key, row, removes.key(b), removes.row(b)) == 0) {
            ++b;
            continue;
        }
        builder.push(0, 0, key, row);
    }
    if (b < removes.size()) {
        m_db.bad("the index '" + real.index->name + "' of table '" + m_table.name +
                 "' has no entry for the row at page " + std::to_string(removes.row(b).page) + " row " +
                 std::to_string(removes.row(b).slot));
    }
    stored.clear();

    // 3. Each level's last page; the first level of one page is the root, which keeps its number.
    builder.at(0);
    for (std::size_t at = 0;; ++at) {
        Level& level = builder.levels[at];
        if (!level.closedAny) {
            IndexNode root = std::move(level.node);
            root.number = rootPage;
            root.previous = 0;
            root.next = 0;
            write(root);
            break;
        }
        IndexNode last = std::move(level.node);
        last.number = take();
        builder.settle(at, std::move(last)); // pushes the last entry up, making the level above
        write(*builder.levels[at].waiting);
    }
    for (std::size_t i = reused; i < oldPages.size(); ++i) {
        if (usageMap != 0) {
            removeFromUsageMap(m_db, m_pager, usageMap, oldPages[i]);
        }
        freePage(m_db, m_pager, oldPages[i]);
    }
}

} // namespace varzelun::jet
