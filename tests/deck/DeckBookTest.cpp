// The book opened for changes, looking words up through an index on Word: it finds what the scan of
// every word finds, and reads only the words of the cards the index names. The indexed deck is a
// copy given its index by the independent Jet writer (the oracle); the test skips when the oracle
// cannot run.
#include "deck/DeckBook.h"

#include "support/DeckBuilder.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::deck {
namespace {

using testsupport::CardPlan;

TEST(DeckBook, ReadsOnlyTheWordsTheIndexNames) {
    if (const auto reason = testsupport::oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    // Cards 1 to 5 and 406: words in other cases, a word thrice and a word with a hyphen; cards 6 to
    // 405 fill the index's leaves.
    testsupport::DeckPlan plan;
    plan.cards = {CardPlan{"abandon", 3, {}, {}, {}, {}, {}}, CardPlan{"Brief", 1, {}, {}, {}, {}, {}},
                  CardPlan{"clarify", 2, {}, {}, {}, {}, {}}, CardPlan{"clarify", 5, {}, {}, {}, {}, {}},
                  CardPlan{"co-op", 4, {}, {}, {}, {}, {}}};
    for (int i = 1; i <= 400; ++i) {
        plan.cards.push_back(CardPlan{"filler" + std::to_string(i), 10 + i, "x", {}, {}, {}, {}});
    }
    plan.cards.push_back(CardPlan{"CLARIFY", 6, {}, {}, {}, {}, {}});
    testsupport::TempDir dir;
    const std::string decks[2] = {testsupport::writeDeck(dir.file("plain.mdb"), plan), dir.file("indexed.mdb")};
    std::filesystem::copy_file(decks[0], decks[1]);
    const auto added = testsupport::runOracle({"addindex", decks[1], "book", "WordIndex", "Word"});
    ASSERT_EQ(added.status, 0) << added.output;

    const std::vector<std::string> words = {"ABANDON", "clarify", "coop", "none", "brief "};
    std::vector<std::vector<std::int64_t>> ids[2];
    std::size_t wordsRead[2] = {};
    for (int d = 0; d < 2; ++d) {
        DeckBook book(decks[d], DeckBook::Words::ThroughIndex);
        EXPECT_EQ(book.wordIndex() != nullptr, d == 1);
        for (const auto& rows : book.findWords(words)) {
            auto& found = ids[d].emplace_back();
            for (const BookRow* row : rows) {
                found.push_back(row->id);
            }
        }
        wordsRead[d] = book.wordsRead();
    }
    const std::vector<std::vector<std::int64_t>> expected = {{1}, {3, 4, 406}, {}, {}, {2}};
    EXPECT_EQ(ids[0], expected);
    EXPECT_EQ(ids[1], expected);
    EXPECT_EQ(wordsRead[0], 406u);
    EXPECT_EQ(wordsRead[1], 5u);
}

} // namespace
} // namespace varzelun::deck
