// Index trees that every Jet reader can walk: renumbering 3,000 cards of a deck with an index on
// ltime, a unique index on Word and a descending (ltime, Word) index leaves trees the oracle walks;
// and `varzelun-deck check` calls a deck damaged whose index tree has an empty leaf, a page chain
// that skips, repeats or disagrees, or an intermediate entry that is not its child's last entry,
// even where every row keeps its entry. The oracle refuses those of them that stop its walk.
#include "OracleSupport.h"
#include "ToolRunner.h"

#include "Format.h"
#include "IndexPage.h"
#include "jet/Database.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace varzelun::tools {
namespace {

using jet::IndexPage;
using jet::testing::oracleUnavailable;
using jet::testing::runOracle;
using testsupport::DeckPlan;
using testsupport::TempDir;

// `count` cards whose ltime values lie far above 1..count and out of word order, so that
// renumbering them moves every key of an index on ltime.
DeckPlan farLtimes(std::size_t count) {
    auto deck = DeckPlan::basic(count);
    for (std::size_t i = 0; i < deck.cards.size(); ++i) {
        deck.cards[i].ltime = static_cast<std::int64_t>(100000 + (i * 7919) % count * 13);
    }
    return deck;
}

void addIndex(const std::string& deck, const std::vector<std::string>& nameAndColumns) {
    std::vector<std::string> arguments = {"addindex", deck, "book"};
    arguments.insert(arguments.end(), nameAndColumns.begin(), nameAndColumns.end());
    const auto added = runOracle(arguments);
    ASSERT_EQ(added.status, 0) << added.output;
}

TEST(IndexTrees, StayWalkableWhenRenumberingEveryCard) {
    if (const auto reason = oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    TempDir dir;
    const auto deck = testsupport::writeDeck(dir.file("deck.mdb"), farLtimes(3000));
    // The oracle builds the trees as its engine does: intermediate pages end in tails, and the
    // renumbering empties the leaves under the tail of the index on ltime.
    addIndex(deck, {"ltime", "ltime"});
    addIndex(deck, {"WordOnce+unique", "Word"});
    addIndex(deck, {"due", "-ltime", "-Word"});

    const auto renumbered = runDeck({"renumber", deck, "--yes"});
    ASSERT_EQ(renumbered.status, 0) << renumbered.output;
    const auto oracle = runOracle({"check", deck});
    EXPECT_EQ(oracle.output, "ok\n");
    const auto checked = runDeck({"check", deck});
    EXPECT_EQ(checked.status, 0) << checked.output;
}

// A deck of 3,000 cards whose index on ltime is a root over several leaves, and its pages.
class DamagedTree {
public:
    explicit DamagedTree(const std::string& path) : m_path(path) {
        auto deck = DeckPlan::basic(3000);
        deck.indexedLtime = true;
        testsupport::writeDeck(path, deck);
        const auto database = jet::Database::open(path, jet::OpenMode::ReadOnly);
        const jet::Table& book = database->table("book");
        for (const jet::Index& index : book.indexes) {
            if (index.name == "ltime") {
                m_root = index.rootPage;
            }
        }
        const std::string bytes = testsupport::readFile(path);
        m_file.assign(bytes.begin(), bytes.end());
        const IndexPage root = page(m_root);
        if (root.leaf || root.tail != 0 || root.entries.size() < 3) {
            throw std::runtime_error("the index on ltime is not a root over three leaves or more");
        }
    }

    IndexPage root() const { return page(m_root); }
    IndexPage leaf(std::size_t n) const { return page(root().entries.at(n).child); }

    IndexPage page(std::uint32_t number) const {
        return IndexPage::decode(
            std::span(m_file).subspan(std::size_t{number} * jet::format::PageSize, jet::format::PageSize), number,
            m_path);
    }
    void put(const IndexPage& changed) {
        m_file.resize(std::max(m_file.size(), std::size_t{changed.number + 1} * jet::format::PageSize));
        changed.encode(
            std::span(m_file).subspan(std::size_t{changed.number} * jet::format::PageSize, jet::format::PageSize));
    }
    // A page number after the end of the file.
    std::uint32_t newPage() const { return static_cast<std::uint32_t>(m_file.size() / jet::format::PageSize); }
    void save() const {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_file.data()), static_cast<std::streamsize>(m_file.size()));
    }

private:
    std::string m_path;
    std::uint32_t m_root = 0;
    std::vector<std::uint8_t> m_file;
};

struct Damage {
    const char* name;
    std::function<void(DamagedTree&)> plant;
    bool oracleRefuses; // the oracle's walk stops at it (others it steps over, or loops on)
    friend void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }
};

// What an index writer leaves when it keeps a page that lost its entries: an empty leaf in the chain
// after leaf `n`, under a parent entry with a key no row holds any more, or as the root's tail after
// the last leaf. Every row keeps its entry.
void addEmptyLeafAfter(DamagedTree& tree, std::size_t n, bool asTail) {
    IndexPage root = tree.root();
    IndexPage before = tree.leaf(n);
    IndexPage empty;
    empty.number = tree.newPage();
    empty.owner = before.owner;
    empty.previous = before.number;
    empty.next = before.next;
    if (before.next != 0) {
        IndexPage after = tree.page(before.next);
        after.previous = empty.number;
        tree.put(after);
    }
    before.next = empty.number;
    if (asTail) {
        root.tail = empty.number;
    } else {
        IndexPage::Entry stale = root.entries[n];
        stale.row.slot = static_cast<std::uint16_t>(stale.row.slot + 1);
        stale.child = empty.number;
        root.entries.insert(root.entries.begin() + static_cast<std::ptrdiff_t>(n) + 1, stale);
    }
    for (const IndexPage& page : {root, before, empty}) {
        tree.put(page);
    }
}

class CheckOfADamagedTree : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckOfADamagedTree, SaysTheDeckIsDamaged) {
    TempDir dir;
    const auto deck = dir.file("deck.mdb");
    DamagedTree tree(deck);
    ASSERT_EQ(runDeck({"check", deck}).status, 0);
    GetParam().plant(tree);
    tree.save();

    const auto checked = runDeck({"check", deck});
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_TRUE(checked.output.starts_with(deck + ": not a card database the program can use:\n")) << checked.output;
    const std::string damaged = "  - The index 'ltime' of table book is damaged: " + deck + ": index 'ltime' of table";
    EXPECT_NE(checked.output.find(damaged), std::string::npos) << checked.output;
    if (GetParam().oracleRefuses && !oracleUnavailable()) {
        const auto oracle = runOracle({"check", deck});
        EXPECT_EQ(oracle.status, 1) << "the oracle walks it: " << oracle.output;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Damages, CheckOfADamagedTree, ::testing::Values(
    Damage{"EmptyLeafInTheChain", [](DamagedTree& tree) { addEmptyLeafAfter(tree, 0, false); }, false},
    Damage{"EmptyTailLeaf", [](DamagedTree& tree) { addEmptyLeafAfter(tree, tree.root().entries.size() - 1, true); }, true},
    Damage{"ChainSkipsALeaf", [](DamagedTree& tree) {
        IndexPage first = tree.leaf(0);
        first.next = tree.leaf(2).number;
        tree.put(first);
    }, true},
    Damage{"ChainRepeatsALeaf", [](DamagedTree& tree) {
        IndexPage second = tree.leaf(1);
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
        const auto& lower = first.entries[first.entries.size() - 2];
        root.entries[0].key = lower.key;
        root.entries[0].row = lower.row;
        tree.put(root);
    }, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::tools
