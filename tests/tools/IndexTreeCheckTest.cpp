// Index trees that every Jet reader can walk: renumbering 3,000 cards of a deck with an index on
// ltime, a unique index on Word and a descending (ltime, Word) index leaves trees the oracle walks;
// and `varzelun-deck check` calls a deck damaged whose index tree the engine's integrity check
// finds damaged (tests/jet/IntegrityTest.cpp holds every damage).
#include "DamagedTree.h"
#include "OracleSupport.h"
#include "ToolRunner.h"

#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

namespace varzelun::tools {
namespace {

using jet::testing::addEmptyLeafAfter;
using jet::testing::DamagedTree;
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

// The engine's finding on a damaged tree (IntegrityTest has every damage), as check prints it.
TEST(CheckOfADamagedTree, SaysTheDeckIsDamaged) {
    TempDir dir;
    const auto deck = dir.file("deck.mdb");
    DamagedTree tree(deck);
    ASSERT_EQ(runDeck({"check", deck}).status, 0);
    addEmptyLeafAfter(tree, tree.root().entries.size() - 1, true);
    tree.save();

    const auto checked = runDeck({"check", deck});
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_TRUE(checked.output.starts_with(deck + ": not a card database the program can use:\n")) << checked.output;
    const std::string damaged = "  - The index 'ltime' of table book is damaged: " + deck + ": index 'ltime' of table";
    EXPECT_NE(checked.output.find(damaged), std::string::npos) << checked.output;
}

} // namespace
} // namespace varzelun::tools
