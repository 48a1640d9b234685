// Adding and removing index entries: finding the leaf, rewriting pages, splitting full ones and taking
// emptied ones out of the tree.
#include "IndexWriter.h"

#include "Format.h"
#include "IndexNode.h"
#include "IndexPageCache.h"
#include "UsageMapWriter.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace varzelun::jet {

namespace {

namespace ip = format::indexPage;

// Stands for a column number the table does not have; keys() and requireUnique() treat such a
// column as null.
constexpr std::size_t NoColumn = std::numeric_limits<std::size_t>::max();
// Deeper trees than this are taken for a loop in the file.
constexpr std::size_t MaxDepth = 32;

std::string indexText(const Index& index) {
    return index.name.empty() ? "an unnamed index" : "the index '" + index.name + "'";
}

using Held = IndexPageCache::Held;

bool fits(const IndexNode& node) {
    return node.storedSize() <= ip::Capacity;
}

} // namespace

IndexWriter::IndexWriter(Database::Impl& db, Pager& pager, IndexPageCache& pages, const Table& table)
    : m_db(db), m_pager(pager), m_pages(pages), m_table(table) {
    for (const Index& index : table.indexes) {
        // Several indexes of a table may share one real index. The first one met stands for it, so
        // that a row gets one entry in the shared tree, not one per index.
        const auto known = std::find_if(m_reals.begin(), m_reals.end(),
                                        [&](const Real& real) { return real.index->realIndex == index.realIndex; });
        if (known != m_reals.end()) {
            continue;
        }
        Real real;
        real.index = &index;
        for (const std::uint16_t number : index.columnNumbers) {
            const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                             [&](const Column& c) { return c.number == number; });
            // An unknown column is pushed as NoColumn, not skipped, so that position i here still
            // matches ascending[i] in keys().
            real.columns.push_back(
                column == table.columns.end() ? NoColumn : static_cast<std::size_t>(column - table.columns.begin()));
        }
        m_reals.push_back(std::move(real));
    }
    m_greatest.resize(m_reals.size());
    m_greatestKnown.assign(m_reals.size(), false);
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

IndexWriter::Keys IndexWriter::keys(const std::vector<Value>& values) const {
    Keys keys;
    this->keys(values, keys);
    return keys;
}

// Builds the row's key for each real index, in the order of m_reals. An empty out[r] means that
// the row has no entry in that index. The vectors in `out` and the shared m_keyBuffer are reused
// from call to call, which saves allocations when many rows are written.
void IndexWriter::keys(const std::vector<Value>& values, Keys& out) const {
    static const Value NoValue;
    out.resize(m_reals.size());
    std::string& key = m_keyBuffer;
    for (std::size_t r = 0; r < m_reals.size(); ++r) {
        const Real& real = m_reals[r];
        key.clear();
        bool allNull = true;
        for (std::size_t i = 0; i < real.columns.size(); ++i) {
            const std::size_t column = real.columns[i];
            const Value& value = column == NoColumn ? NoValue : values.at(column);
            const ColumnType type = column == NoColumn ? ColumnType::Long : m_table.columns[column].type;
            allNull = allNull && value.isNull();
            appendColumnKey(type, real.index->ascending[i], value, key);
        }
        // A row whose key columns are all null stays out of an index that ignores nulls. With one
        // value among them, as in (null, 5), it still gets an entry.
        if (allNull && (real.index->flags & format::realIndex::IgnoreNullsFlag) != 0) {
            out[r].reset();
        } else {
            if (!out[r]) {
                out[r].emplace();
            }
            out[r]->assign(key.begin(), key.end());
        }
    }
}

// Throws if the row may not be stored, and changes no index itself, so it has to run before the
// row's entries are inserted. `self` is the row's own location when it is already stored: an entry
// held by that row is no conflict.
void IndexWriter::requireUnique(const Keys& keys, const std::vector<Value>& values, std::optional<RowLocation> self) {
    for (std::size_t r = 0; r < m_reals.size(); ++r) {
        const Real& real = m_reals[r];
        if (!keys[r]) {
            continue;
        }
        bool anyNull = false;
        for (const std::size_t column : real.columns) {
            anyNull = anyNull || column == NoColumn || values.at(column).isNull();
        }
        const auto shown = [&] {
            std::string text;
            for (const std::size_t column : real.columns) {
                const Value value = column == NoColumn ? Value::null() : values.at(column);
                text += (text.empty() ? "" : ", ") + (value.isNull() ? std::string("null") : value.displayText());
            }
            return text;
        };
        const std::uint8_t flags = real.index->flags;
        if (anyNull && (flags & format::realIndex::RequiredFlag) != 0) {
            throw Error(m_db.name + ": " + indexText(*real.index) + " of table '" + m_table.name +
                        "' needs a value in each of its columns; nothing was written");
        }
        // A null in any column exempts the row from the unique check, so a unique index may hold
        // (1, null) twice. The required check above comes first, as it is about those nulls.
        if (anyNull || (flags & format::realIndex::UniqueFlag) == 0) {
            continue;
        }
        if (heldElsewhere(r, *keys[r], self)) {
            throw Error(m_db.name + ": " + indexText(*real.index) + " of table '" + m_table.name +
                        "' already holds the value " + shown() + "; nothing was written");
        }
    }
}

// The way this class reaches pages of a tree: the page number has to lie inside the file, and the
// page has to name this table as its owner, before its links or entries are used. The reference
// points into the cache and stays valid while further pages are loaded.
IndexPageCache::Held& IndexWriter::load(std::uint32_t number) {
    if (number == 0 || number >= m_pager.pageCount()) {
        m_db.bad("an index of table '" + m_table.name + "' names page " + std::to_string(number) +
                 ", which lies outside the file");
    }
    Held& held = m_pages.page(number);
    if (held.node.owner != m_table.tdefPage) {
        m_db.bad("index page " + std::to_string(number) + " belongs to another table than '" + m_table.name + "'");
    }
    return held;
}

// Finds the row of the first entry with this key, or nothing. An intermediate entry repeats the
// last entry below its child, so the first one not less than the key names the child to enter:
// among 10, 20 and 30, key 25 goes to the child of 30. Past the last entry the tail is next, and
// without a tail the key is beyond the whole tree.
std::optional<RowLocation> IndexWriter::findKey(std::uint32_t root, const std::vector<std::uint8_t>& key) {
    const IndexNode* node = &load(root).node;
    for (std::size_t depth = 0; !node->leaf; ++depth) {
        if (depth > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        const std::size_t at = node->lowerBound(key, RowLocation{});
        const std::uint32_t child = at < node->size() ? node->child(at) : node->tail;
        if (child == 0) {
            return std::nullopt;
        }
        node = &load(child).node;
    }
    // The first entry with the key may lie on a later leaf when this one ends before it.
    for (std::size_t hops = 0; hops <= MaxDepth; ++hops) {
        const std::size_t at = node->lowerBound(key, RowLocation{});
        // Entries are in order, so the first one not below the key settles it: if its key differs,
        // the tree does not have the key.
        if (at < node->size()) {
            const IndexNode::Key found = node->key(at);
            return std::equal(found.begin(), found.end(), key.begin(), key.end())
                       ? std::optional<RowLocation>(node->row(at))
                       : std::nullopt;
        }
        if (node->next == 0) {
            return std::nullopt;
        }
        node = &load(node->next).node;
    }
    return std::nullopt;
}

// The tree's greatest key, or null when it is not to be had, as for an empty tree. It is read once
// and kept until insertNow, removeNow or rebuild clears m_greatestKnown[r]; heldElsewhere uses it
// to skip a descent for keys beyond it.
const std::vector<std::uint8_t>* IndexWriter::greatestKey(std::size_t r) {
    if (!m_greatestKnown[r]) {
        m_greatest[r].reset();
        const IndexNode* node = &load(m_reals[r].index->rootPage).node;
        for (std::size_t depth = 0; node != nullptr && !node->leaf; ++depth) {
            if (depth > MaxDepth) {
                m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
            }
            // The tail holds what lies beyond a page's last entry, so it comes first; without one,
            // the last entry's child has the greatest keys.
            const std::uint32_t child = node->tail != 0 ? node->tail
                                        : node->empty() ? 0
                                                        : node->child(node->size() - 1);
            node = child == 0 ? nullptr : &load(child).node;
        }
        // A leaf with a next page is not the end of the chain, so its last key is not taken for
        // the greatest; the caller then gets null and searches the tree.
        if (node != nullptr && !node->empty() && node->next == 0) {
            const IndexNode::Key last = node->key(node->size() - 1);
            m_greatest[r].emplace(last.begin(), last.end());
        }
        // Set even when no key was found, so that the next call does not walk down again for the
        // same answer.
        m_greatestKnown[r] = true;
    }
    return m_greatest[r] ? &*m_greatest[r] : nullptr;
}

// Splits every changed page of `path` that no longer fits, from the leaf up, and marks every changed
// page for the cache.
void IndexWriter::split(const Real& real, std::vector<Node>& path) {
    const auto usageMap = real.index->usageMap;
    // Numbers the node, enters it in the index's usage map if there is one, and hands it to the
    // cache. The argument is moved from, so callers go on with the returned node.
    const auto newPage = [&](IndexNode& node) -> IndexNode& {
        node.number = allocatePage(m_db, m_pager);
        if (usageMap != 0) {
            addToUsageMap(m_db, m_pager, usageMap, node.number);
        }
        return m_pages.add(std::move(node)).node;
    };
    const auto cut = [](const IndexNode& node) {
        // The middle of the page's bytes, with at least one entry on each side.
        const std::size_t total = node.keyBytes();
        std::size_t seen = 0;
        std::size_t at = 0;
        // With four keys of 10 bytes, 40 in all, the loop passes the first (20 <= 40) and the
        // second (40 <= 40) and stops at the third (60 > 40): two entries go to each side. If the
        // first key has more than half of the bytes, the loop stops at 0 and the clamp below makes
        // it 1. The clamp needs a page of at least two entries.
        while (at + 1 < node.size() && (seen + node.key(at).size()) * 2 <= total) {
            seen += node.key(at).size();
            ++at;
        }
        return std::clamp<std::size_t>(at, 1, node.size() - 1);
    };
    // The entry an intermediate page holds for `child`: its last entry, pointing at it.
    const auto addLastOf = [](IndexNode& to, std::size_t at, const IndexNode& child) {
        to.insert(at, child.key(child.size() - 1), child.row(child.size() - 1), child.number);
    };
    // Upwards, because splitting a page puts an entry into its parent and marks it changed; the
    // parent's turn comes next, and it may have to split in turn.
    for (std::size_t level = path.size(); level-- > 0;) {
        Node& step = path[level];
        if (!step.changed) {
            continue;
        }
        IndexNode& node = step.held->node;
        if (!fits(node)) {
            const std::size_t at = cut(node);
            IndexNode lower;
            lower.leaf = node.leaf;
            lower.owner = m_table.tdefPage;
            if (level == 0) {
                // The root keeps its page: its entries move to two new pages below it.
                IndexNode upper;
                upper.leaf = node.leaf;
                upper.owner = m_table.tdefPage;
                // The upper half goes first, so that `at` still counts from the page's start; what
                // remains is the lower half. The old tail lies beyond all entries and thus belongs
                // to the upper page. Both halves are checked before any page is allocated.
                node.moveTo(at, node.size(), upper);
                node.moveTo(0, node.size(), lower);
                upper.tail = node.tail;
                if (!fits(lower) || !fits(upper)) {
                    throw InternalError("an index page cannot be split");
                }
                IndexNode& low = newPage(lower);
                IndexNode& high = newPage(upper);
                low.next = high.number;
                high.previous = low.number;
                // The root's number is what real.index->rootPage names, so the root stays where it
                // is and becomes the parent of the two new pages. This is how a tree gains a
                // level.
                node.clear();
                node.leaf = false;
                node.tail = 0;
                addLastOf(node, 0, low);
                if (high.tail != 0) {
                    node.tail = high.number; // its last entry is not the last key below it
                } else {
                    addLastOf(node, 1, high);
                }
            } else {
                // The lower half moves to a new page linked in before this one.
                lower.previous = node.previous;
                lower.next = node.number;
                // With the lower half moved out, this page keeps its last entry and its tail. The
                // parent's entry for it, or the parent's tail, therefore stays right, as does the
                // next page's link back; the parent needs one new entry, for the lower page.
                node.moveTo(0, at, lower);
                if (!fits(lower) || !fits(node)) {
                    throw InternalError("an index page cannot be split");
                }
                IndexNode& low = newPage(lower);
                node.previous = low.number;
                if (low.previous != 0) {
                    Held& before = load(low.previous);
                    before.node.next = low.number;
                    m_pages.changed(before);
                }
                Node& parent = path[level - 1];
                // The new entry goes in just before the one for this page, and the position moves
                // on to stay with this page: for position 1 of A, B, C the parent becomes A, low,
                // B, C with position 2. If this page is the parent's tail, the entry is appended
                // and the position again equals the size.
                addLastOf(parent.held->node, parent.position, low);
                ++parent.position;
                parent.changed = true;
            }
        }
        m_pages.changed(*step.held);
    }
}

// Walks from the root to the leaf where the entry belongs and leaves the pages in m_path, root
// first, with the position taken in each. False means that the chosen position has no child page.
// When inserting, entries above the leaf may be changed on the way, so the caller has to run
// split() even if it adds nothing to the leaf.
bool IndexWriter::descend(const Real& real, std::span<const std::uint8_t> key, RowLocation row, bool inserting) {
    std::vector<Node>& path = m_path;
    path.clear();
    path.push_back({&load(real.index->rootPage)});
    while (!path.back().held->node.leaf) {
        if (path.size() > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        Node& step = path.back();
        IndexNode& node = step.held->node;
        step.position = node.lowerBound(key, row);
        if (inserting && step.position == node.size() && node.tail == 0) {
            if (node.empty()) {
                m_db.bad("index page " + std::to_string(node.number) + " has no entries and no tail");
            }
            // Beyond the last key: the last child takes it, and its entry the new last key.
            step.position = node.size() - 1;
            // With entries 10 and 20 and no tail, inserting 25 turns the 20 into 25 and goes down
            // to its child. Otherwise the parent's entry would be less than the last one below it,
            // and a later search for 25 would find no child.
            node.set(step.position, key, row);
            step.changed = true;
        }
        const std::uint32_t child = step.position < node.size() ? node.child(step.position) : node.tail;
        if (child == 0) {
            return false;
        }
        path.push_back({&load(child)});
    }
    return true;
}

void IndexWriter::insertNow(std::size_t r, std::span<const std::uint8_t> key, RowLocation row) {
    // Cleared before the tree is touched, as the entry may become the greatest one.
    m_greatestKnown[r] = false;
    const Real& real = m_reals.at(r);
    std::vector<Node>& path = m_path;
    if (!descend(real, key, row, true)) {
        m_db.bad("an index page of table '" + m_table.name + "' names no page below one of its entries");
    }
    Node& leaf = path.back();
    const std::size_t at = leaf.held->node.lowerBound(key, row);
    if (leaf.held->node.holds(at, key, row)) {
        split(real, path); // already there; an intermediate entry may have changed on the way
        return;
    }
    leaf.held->node.insert(at, key, row, 0);
    leaf.changed = true;
    split(real, path);
}

// Takes the entry out of its leaf, then repairs the pages above: emptied pages are unlinked, and
// entries that repeated the removed one are replaced. The pages given up are collected on the way
// and freed at the end.
void IndexWriter::removeNow(std::size_t r, std::span<const std::uint8_t> key, RowLocation row) {
    m_greatestKnown[r] = false;
    const Real& real = m_reals.at(r);
    const auto missing = [&] {
        m_db.bad(indexText(*real.index) + " of table '" + m_table.name + "' has no entry for the row at page " +
                 std::to_string(row.page) + " row " + std::to_string(row.slot));
    };
    std::vector<Node>& path = m_path;
    if (!descend(real, key, row, false)) {
        missing();
    }
    Node& leaf = path.back();
    const std::size_t at = leaf.held->node.lowerBound(key, row);
    if (!leaf.held->node.holds(at, key, row)) {
        missing();
    }
    leaf.held->node.erase(at);
    leaf.changed = true;
    // From the leaf up: a page left empty leaves the tree; where the last entry below a page changed,
    // its parent's entry for it takes the new one. `lastChanged`: whether it did below path[level].
    bool lastChanged = at == leaf.held->node.size();
    std::vector<std::uint32_t> freed;
    // Declared outside the loop because its value is needed afterwards: it is 0 only if the repair
    // went all the way to the root without a break.
    std::size_t level = path.size() - 1;
    for (; level > 0; --level) {
        Node& step = path[level];
        IndexNode& node = step.held->node;
        Node& parent = path[level - 1];
        IndexNode& above = parent.held->node;
        const bool isTail = parent.position >= above.size();
        // A page with a tail still leads to entries even when it has none of its own. Its tail is
        // made an ordinary entry here, so that the test below does not take the page out of the
        // tree.
        if (!node.leaf && node.empty() && node.tail != 0) {
            demoteTail(step);
        }
        if (node.empty()) {
            unlink(node);
            if (isTail) {
                above.tail = 0;
                lastChanged = true;
            } else {
                above.erase(parent.position);
                // The erased entry was the parent's last if its position now equals the size. With
                // a tail present, the last entry below the parent lies under the tail and has not
                // changed.
                lastChanged = parent.position == above.size() && above.tail == 0;
            }
            parent.changed = true;
            // The page is leaving the tree, so split() must pass over it instead of marking it for
            // encoding.
            step.changed = false;
            freed.push_back(node.number);
            continue;
        }
        if (!lastChanged) {
            // The last entry below this page is the same as before, so the entries further up that
            // repeat it are still right.
            break;
        }
        if (isTail) {
            continue; // the parent holds no entry for its tail, and its own last entry is the tail's
        }
        // The last entry below an intermediate page may lie under its tail, so it is looked up
        // there and not taken from the page itself.
        const IndexNode& holder = lastHolder(node);
        above.set(parent.position, holder.key(holder.size() - 1), holder.row(holder.size() - 1));
        parent.changed = true;
        lastChanged = parent.position + 1 == above.size() && above.tail == 0;
    }
    if (level == 0) {
        IndexNode& root = path.front().held->node;
        // The root is not unlinked when it runs empty, as its page number has to stay. A remaining
        // tail becomes its one entry; with no tail either, it turns back into a leaf.
        if (!root.leaf && root.empty() && root.tail != 0) {
            demoteTail(path.front());
        }
        if (!root.leaf && root.empty()) {
            root.leaf = true; // an empty index is one empty leaf
            path.front().changed = true;
        }
    }
    // Needed after a removal too: an entry replaced above may have a longer key than the old one
    // and overfill its page, and split() is also what marks the path's changed pages for the
    // cache.
    split(real, path);
    for (const std::uint32_t page : freed) {
        m_pages.drop(page);
        if (real.index->usageMap != 0) {
            removeFromUsageMap(m_db, m_pager, real.index->usageMap, page);
        }
        freePage(m_db, m_pager, page);
    }
}

// Finds the page whose last entry is the greatest at or below `node`, by following tails down to a
// leaf or to a page without a tail. There the last entry will do even on an intermediate page,
// since it repeats the last one below its child.
const IndexNode& IndexWriter::lastHolder(const IndexNode& node) {
    const IndexNode* holder = &node;
    for (std::size_t depth = 0; !holder->leaf && holder->tail != 0; ++depth) {
        if (depth > MaxDepth) {
            m_db.bad("an index of table '" + m_table.name + "' is deeper than any index can be");
        }
        holder = &load(holder->tail).node;
    }
    if (holder->empty()) {
        m_db.bad("index page " + std::to_string(holder->number) + " has no entries");
    }
    return *holder;
}

// Turns the tail into an ordinary entry, keyed by the last entry below it. Inserting at 0 is right
// only for a page with no entries, which both callers check first.
void IndexWriter::demoteTail(Node& step) {
    IndexNode& node = step.held->node;
    const IndexNode& holder = lastHolder(load(node.tail).node);
    node.insert(0, holder.key(holder.size() - 1), holder.row(holder.size() - 1), node.tail);
    node.tail = 0;
    step.changed = true;
}

// Takes a page out of the chain of its level: with 5, 7 and 9 linked in a row, unlinking 7 makes 9
// the next of 5 and 5 the previous of 9. A link of 0 marks an end of the chain. Each neighbour
// must point back at this page before its link is changed.
void IndexWriter::unlink(const IndexNode& node) {
    if (node.previous != 0) {
        Held& before = load(node.previous);
        if (before.node.next != node.number) {
            m_db.bad("index page " + std::to_string(node.previous) + " does not link to its next page " +
                     std::to_string(node.number));
        }
        before.node.next = node.next;
        m_pages.changed(before);
    }
    if (node.next != 0) {
        Held& after = load(node.next);
        if (after.node.previous != node.number) {
            m_db.bad("index page " + std::to_string(node.next) + " does not link to its previous page " +
                     std::to_string(node.number));
        }
        after.node.previous = node.previous;
        m_pages.changed(after);
    }
}

} // namespace varzelun::jet
