// `varzelun-deck import` into a deck with an index on Word gives what it gives without one: the same
// cards found, added, updated and skipped, with the same IDs and texts (tests/deck/DeckBookTest.cpp
// checks that only the words the index names are read). The decks are one deck made by the project's writer and a copy
// given an index on Word by the independent Jet writer (the oracle); the tests skip when the oracle cannot run.
#include "ToolRunner.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace varzelun::tools {
namespace {

using testsupport::CardPlan;
using Records = std::vector<testsupport::CsvRecord>;

// Cards 1 to 5 and 406: words in other cases, a word twice and a word with a hyphen; cards 6 to 405
// fill the index's leaves.
testsupport::DeckPlan deckPlan() {
    testsupport::DeckPlan plan;
    plan.cards = {CardPlan{"abandon", 3, "ترک کردن", "leave", {}, "keep", {}}, CardPlan{"Brief", 1, {}, {}, {}, {}, {}},
                  CardPlan{"clarify", 2, {}, {}, {}, {}, {}}, CardPlan{"clarify", 5, "twice", {}, {}, {}, {}},
                  CardPlan{"co-op", 4, {}, {}, {}, {}, {}}};
    for (int i = 1; i <= 400; ++i) {
        plan.cards.push_back(CardPlan{"filler" + std::to_string(i), 10 + i, "x", {}, {}, {}, {}});
    }
    plan.cards.push_back(CardPlan{"CLARIFY", 6, {}, {}, {}, {}, {}});
    return plan;
}

// The list: known words in other cases and with a trailing blank, a word the deck has thrice, a
// word apart from one of the deck only by its hyphen, a new word given twice.
constexpr const char* Words = "Word,meaning,synonym\n"
                              "ABANDON,رها کردن,\n"
                              "brief,,short\n"
                              "Clarify,روشن,\n"
                              "coop,together,\n"
                              "brief ,again,\n"
                              "zeta,last,\n"
                              "Zeta,again,\n"
                              "filler250,y,\n";

class ImportThroughIndex : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = testsupport::oracleUnavailable()) {
            GTEST_SKIP() << *reason;
        }
        testsupport::writeDeck(m_plain, deckPlan());
        std::filesystem::copy_file(m_plain, m_indexed);
        const auto added = testsupport::runOracle({"addindex", m_indexed, "book", "WordIndex", "Word"});
        ASSERT_EQ(added.status, 0) << added.output;
        std::ofstream(m_dir.file("words.csv"), std::ios::binary) << Words;
        m_checked = testsupport::runOracle({"check", m_indexed}).output;
    }

    // A fresh copy of `deck` to import into.
    std::string copyOf(const std::string& deck) {
        const std::string copy = m_dir.file("copy" + std::to_string(++m_copies) + ".mdb");
        std::filesystem::copy_file(deck, copy);
        return copy;
    }

    testsupport::TempDir m_dir;
    std::string m_plain = m_dir.file("plain.mdb");
    std::string m_indexed = m_dir.file("indexed.mdb");
    int m_copies = 0;
    std::string m_checked; // the oracle's check of the indexed deck
};

// The book sorted by ID.
Records bookOf(const std::string& deck) {
    const auto exported = runDeck({"export", deck, "book"});
    EXPECT_EQ(exported.status, 0) << exported.output;
    auto rows = testsupport::parseCsv(exported.output);
    std::sort(rows.begin() + 1, rows.end(),
              [](const auto& a, const auto& b) { return std::stol(*a[0]) < std::stol(*b[0]); });
    return rows;
}

TEST_F(ImportThroughIndex, GivesWhatTheScanGives) {
    const std::string words = m_dir.file("words.csv");
    const auto dryRun = runDeck({"import", copyOf(m_indexed), "--from", words, "--update", "--dry-run"});
    ASSERT_EQ(dryRun.status, 0) << dryRun.output;
    EXPECT_EQ(dryRun.output, "add coop\nadd zeta\nupdate 1 abandon\nupdate 2 Brief\nupdate 3 clarify\n"
                             "update 2 Brief\nupdate 255 filler250\n"
                             "Would add 2, update 5 and skip 1 cards; nothing was written.\n");
    EXPECT_EQ(runDeck({"import", copyOf(m_plain), "--from", words, "--update", "--dry-run"}).output, dryRun.output);

    for (const bool update : {false, true}) {
        std::vector<std::string> arguments = {"import", "", "--from", words};
        if (update) {
            arguments.push_back("--update");
        }
        arguments[1] = copyOf(m_plain);
        const auto plain = runDeck(arguments);
        const std::string plainDeck = arguments[1];
        arguments[1] = copyOf(m_indexed);
        const auto indexed = runDeck(arguments);
        ASSERT_EQ(indexed.status, 0) << indexed.output;
        EXPECT_EQ(indexed.output, plain.output);
        EXPECT_EQ(bookOf(arguments[1]), bookOf(plainDeck));
        // The oracle's own lookups miss one of the three "clarify" entries it wrote; the import adds
        // no other finding.
        EXPECT_EQ(testsupport::runOracle({"check", arguments[1]}).output, m_checked);
    }
}

} // namespace
} // namespace varzelun::tools
