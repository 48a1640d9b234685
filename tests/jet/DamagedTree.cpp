/*
 * Creates a deck whose ltime index spans several leaves and lets tests damage that index page by
 * page. The constructor writes the deck, finds the index root and loads the whole file into
 * memory. Pages are then decoded as copies, so an edit counts only once it is put back, and it
 * reaches the disk only with save(). The list of damages at the end is built on these steps, and
 * each entry leaves the saving to its caller.
 */
#include "DamagedTree.h"

#include "Format.h"
#include "jet/Database.h"
#include "support/DeckBuilder.h"
#include "support/Files.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace varzelun::jet::testing {

DamagedTree::DamagedTree(const std::string& path) : m_path(path) {
    auto deck = testsupport::DeckPlan::basic(3000);
    deck.indexedLtime = true;
    testsupport::writeDeck(path, deck);
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    for (const Index& index : book.indexes) {
        if (index.name == "ltime") {
            m_root = index.rootPage;
        }
    }
    const std::string bytes = testsupport::readFile(path);
    m_file.assign(bytes.begin(), bytes.end());
    // The damages rely on this shape: several of them reach for the third leaf, and the one that
    // plants a tail needs a root that has none yet.
    const IndexPage top = root();
    if (top.leaf || top.tail != 0 || top.entries.size() < 3) {
        throw std::runtime_error("the index on ltime is not a root over three leaves or more");
    }
}

// The result is a decoded copy, so changing it leaves the tree as it was until put(). The number
// must lie within the loaded file, and widening it before the multiplication keeps the byte offset
// from overflowing 32 bits.
IndexPage DamagedTree::page(std::uint32_t number) const {
    return IndexPage::decode(std::span(m_file).subspan(std::size_t{number} * format::PageSize, format::PageSize),
                             number, m_path);
}

void DamagedTree::put(const IndexPage& changed) {
    // Grows the file when the page lies past its end and never shrinks it. With 100 pages loaded,
    // putting page 100 makes it 101 pages long.
    m_file.resize(std::max(m_file.size(), std::size_t{changed.number + 1} * format::PageSize));
    changed.encode(std::span(m_file).subspan(std::size_t{changed.number} * format::PageSize, format::PageSize));
}

// Nothing is reserved: two calls without a put() of the new page in between return the same
// number.
std::uint32_t DamagedTree::newPage() const {
    return static_cast<std::uint32_t>(m_file.size() / format::PageSize);
}

void DamagedTree::save() const {
    std::ofstream(m_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(m_file.data()), static_cast<std::streamsize>(m_file.size()));
}

void addEmptyLeafAfter(DamagedTree& tree, std::size_t n, bool asTail) {
    IndexPage root = tree.root();
    IndexPage before = tree.leaf(n);
    IndexPage empty;
    empty.number = tree.newPage();
    empty.owner = before.owner;
    empty.previous = before.number;
    empty.next = before.next;
    // A next of 0 marks the last leaf, which has no right neighbour whose back link needs
    // changing.
    if (before.next != 0) {
        IndexPage after = tree.page(before.next);
        after.previous = empty.number;
        tree.put(after);
    }
    before.next = empty.number;
    if (asTail) {
        root.tail = empty.number;
    } else {
        // The new parent entry copies entry `n` but raises the slot by one, so it differs from its
        // neighbour while standing right behind it. For `n` = 0 it becomes entry 1, and the old
        // entry 1 moves to 2.
        IndexPage::Entry stale = root.entries[n];
        stale.row.slot = static_cast<std::uint16_t>(stale.row.slot + 1);
        stale.child = empty.number;
        root.entries.insert(root.entries.begin() + static_cast<std::ptrdiff_t>(n) + 1, stale);
    }
    for (const IndexPage& page : {root, before, empty}) {
        tree.put(page);
    }
}

std::vector<Damage> treeDamages() {
    // clang-format off
    return {
        Damage{"EmptyLeafInTheChain", [](DamagedTree& tree) { addEmptyLeafAfter(tree, 0, false); }, false},
        Damage{"EmptyTailLeaf", [](DamagedTree& tree) { addEmptyLeafAfter(tree, tree.root().entries.size() - 1, true); }, true},
        Damage{"ChainSkipsALeaf", [](DamagedTree& tree) {
            // Leaf 1 stays reachable from the root, but a walk along the next links goes from leaf
            // 0 straight to leaf 2 and misses its rows.
            IndexPage first = tree.leaf(0);
            first.next = tree.leaf(2).number;
            tree.put(first);
        }, true},
        Damage{"ChainRepeatsALeaf", [](DamagedTree& tree) {
            IndexPage second = tree.leaf(1);
            // The leaf names itself as its successor, so a walk that follows next without
            // remembering visited pages does not end.
            second.next = second.number;
            tree.put(second);
        }, false},
        Damage{"PreviousAndNextDisagree", [](DamagedTree& tree) {
            IndexPage third = tree.leaf(2);
            third.previous = tree.leaf(0).number;
            tree.put(third);
        }, false},
        Damage{"ParentEntryIsNotTheLastKeyOfItsChild", [](DamagedTree& tree) {
            IndexPage root = tree.root();
            const IndexPage first = tree.leaf(0);
            // The root's first entry gets the last key but one of its leaf, so the leaf's final
            // entry now lies beyond what its parent announces. The child link stays as it was.
            const auto& lower = first.entries[first.entries.size() - 2];
            root.entries[0].key = lower.key;
            root.entries[0].row = lower.row;
            tree.put(root);
        }, true},
    };
    // clang-format on
}

} // namespace varzelun::jet::testing
