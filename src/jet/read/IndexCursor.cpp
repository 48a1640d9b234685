// Walking an index: a depth-first descent that keeps one decoded page per level, from the root to the
// current leaf. Every page is checked before it is used (type, owner, not seen before, linked by its
// previous pointer to the page walked before it at its level), and every leaf entry must follow the
// one before it, so a damaged tree ends in an error rather than a loop or a wrong order. The walk
// follows the tree; the previous/next chains are only checked against it. A strict walk
// (requireSoundTree) also refuses what other readers cannot walk: pages without entries, and
// intermediate entries that are not the last entry below their child.
#include "jet/IndexCursor.h"

#include "DatabaseImpl.h"
#include "IndexPage.h"
#include "Locks.h"

#include <algorithm>
#include <unordered_set>

namespace varzelun::jet {

struct IndexCursor::State {
    State(const Database::Impl& database, const Table& walked, const Index& walkedIndex)
        : db(&database), table(&walked), index(&walkedIndex), hold(std::in_place, *database.locks) {}

    struct Level {
        IndexPage page;
        std::size_t nextChild = 0; // into page.children()
        std::vector<std::uint32_t> children;
    };

    const Database::Impl* db;
    const Table* table;
    const Index* index;
    // The shared lock while the walk reads the file; let go at its end.
    std::optional<ReadHold> hold;
    std::vector<Level> path; // root first; the last level is the current leaf once one is reached
    std::size_t nextEntry = 0;
    bool started = false;
    bool strict = false;
    std::size_t entriesSeen = 0;
    std::uint32_t leaf = 0;    // of the current entry
    std::size_t leafDepth = 0; // of that leaf
    IndexPage::Entry current;  // a copy, so that it outlives its leaf
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::uint32_t> lastAtDepth; // per level from the root: the page walked last (0: none yet)
    std::vector<std::uint32_t> nextOfLast;  // and its next pointer
    Page buffer;

    [[noreturn]] void bad(const std::string& what) const {
        db->bad("index '" + index->name + "' of table '" + table->name + "' " + what);
    }

    [[noreturn]] void brokenChain(std::uint32_t number) const {
        bad("has a page chain that disagrees with its tree at page " + std::to_string(number));
    }

    // Reads page `number` and makes it the deepest level.
    void enter(std::uint32_t number) {
        if (number == 0 || number >= db->pageCount()) {
            bad("names page " + std::to_string(number) + ", outside the file");
        }
        if (!seen.insert(number).second) {
            bad("reaches page " + std::to_string(number) + " twice");
        }
        db->readPage(number, buffer);
        Level level{IndexPage::decode(buffer, number, db->name), 0, {}};
        if (level.page.owner != table->tdefPage) {
            bad("names page " + std::to_string(number) + ", which belongs to another table");
        }
        // Pages of one level are linked in key order: this one must follow the last one walked there.
        const std::size_t depth = path.size();
        if (depth >= lastAtDepth.size()) {
            lastAtDepth.resize(depth + 1, 0);
            nextOfLast.resize(depth + 1, 0);
        }
        if (level.page.previous != lastAtDepth[depth] || (lastAtDepth[depth] != 0 && nextOfLast[depth] != number)) {
            brokenChain(number);
        }
        lastAtDepth[depth] = number;
        nextOfLast[depth] = level.page.next;
        level.children = level.page.children();
        if (strict && level.page.entries.empty() && level.children.empty() && (depth > 0 || !level.page.leaf)) {
            bad("has an empty page " + std::to_string(number));
        }
        path.push_back(std::move(level));
        nextEntry = 0;
    }

    // Done with the deepest page. In a strict walk the entry its parent holds for it, if any, must be
    // the last entry walked below it.
    void leave() {
        const std::uint32_t number = path.back().page.number;
        path.pop_back();
        if (!strict || path.empty()) {
            return;
        }
        const Level& parent = path.back();
        const std::size_t at = parent.nextChild - 1;
        if (at < parent.page.entries.size()) {
            const IndexPage::Entry& entry = parent.page.entries[at];
            if (entriesSeen == 0 || entry.key != current.key || !(entry.row == current.row)) {
                bad("has an entry on page " + std::to_string(parent.page.number) + " for page " +
                    std::to_string(number) + " that is not the last entry below it");
            }
        }
    }

    // Whether `entry` sorts after the current entry: key bytes, then the row.
    bool follows(const IndexPage::Entry& entry) const {
        if (current.key != entry.key) {
            return std::lexicographical_compare(current.key.begin(), current.key.end(), entry.key.begin(),
                                                entry.key.end());
        }
        if (current.row.page != entry.row.page) {
            return current.row.page < entry.row.page;
        }
        return current.row.slot < entry.row.slot;
    }
};

IndexCursor::IndexCursor(std::unique_ptr<State> state) : m_state(std::move(state)) {}
IndexCursor::IndexCursor(IndexCursor&&) noexcept = default;
IndexCursor& IndexCursor::operator=(IndexCursor&&) noexcept = default;
IndexCursor::~IndexCursor() = default;

IndexCursor Database::walkIndex(const Table& table, const Index& index) const {
    if (m_impl->changing()) {
        m_impl->changes->flushIndexEntries(); // a walk within a change sees the entries kept in bulk
    }
    return IndexCursor(std::make_unique<IndexCursor::State>(*m_impl, table, index));
}

bool IndexCursor::next() {
    State& s = *m_state;
    if (!s.started) {
        s.started = true;
        s.enter(s.index->rootPage);
    }
    while (!s.path.empty()) {
        State::Level& level = s.path.back();
        if (level.page.leaf) {
            if (s.nextEntry < level.page.entries.size()) {
                const IndexPage::Entry& entry = level.page.entries[s.nextEntry++];
                if (s.entriesSeen > 0 && !s.follows(entry)) {
                    s.bad("has entries out of order on page " + std::to_string(level.page.number));
                }
                s.current = entry;
                ++s.entriesSeen;
                s.leaf = level.page.number;
                s.leafDepth = s.path.size();
                return true;
            }
            s.leave();
            continue;
        }
        if (level.nextChild < level.children.size()) {
            s.enter(level.children[level.nextChild++]);
            continue;
        }
        s.leave();
    }
    // The last page of every level ends its chain.
    for (std::size_t depth = 0; depth < s.lastAtDepth.size(); ++depth) {
        if (s.nextOfLast[depth] != 0) {
            s.brokenChain(s.lastAtDepth[depth]);
        }
    }
    s.hold.reset();
    return false;
}

void IndexCursor::requireSoundTree() {
    m_state->strict = true;
}

const std::vector<std::uint8_t>& IndexCursor::key() const {
    return m_state->current.key;
}

RowLocation IndexCursor::location() const {
    return m_state->current.row;
}

std::uint32_t IndexCursor::leafPage() const {
    return m_state->leaf;
}

std::size_t IndexCursor::depth() const {
    return m_state->leafDepth;
}

const Table& IndexCursor::table() const {
    return *m_state->table;
}

const Index& IndexCursor::index() const {
    return *m_state->index;
}

} // namespace varzelun::jet
