// Imports of word lists as a library: the plan says what the import then does and changes nothing; a
// refused line is named with the message the user reads, and neither step writes; a cancelled import
// leaves the deck's bytes as they were, at every point the progress callback is asked.
#include "deck/DeckImport.h"
#include "deck/Cancelled.h"
#include "deck/CsvReader.h"
#include "deck/DeckExport.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::deck {
namespace {

using testsupport::CardPlan;
using testsupport::readFile;
using testsupport::writeText;

// The book as (ID, Word, ltime, meaning) lines, in storage order.
std::vector<std::string> bookOf(const std::string& deck) {
    const auto database = jet::Database::open(deck, jet::OpenMode::ReadOnly);
    std::string csv;
    writeTableCsv(*database, "book", [&csv](std::string_view text) { csv += text; });
    std::vector<std::string> lines;
    for (const auto& record : testsupport::parseCsv(csv)) {
        lines.push_back(record[0].value_or("") + "|" + record[1].value_or("") + "|" + record[2].value_or("") + "|" +
                        record[3].value_or("-"));
    }
    return lines;
}

class DeckImport : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::DeckPlan plan;
        plan.cards = {CardPlan{"abandon", 3, "ترک کردن", {}, {}, {}, {}}, CardPlan{"Brief", 1, {}, {}, {}, {}, {}}};
        plan.omit = {"book.antonym"};
        testsupport::writeDeck(m_deck, plan);
    }

    testsupport::TempDir m_dir;
    std::string m_deck = m_dir.file("deck.mdb");
    std::string m_list = m_dir.file("words.csv");
};

TEST_F(DeckImport, PlanSaysWhatTheImportDoes) {
    // A known word in another case (updated), one with an empty field only (skipped), a new word
    // given twice in other cases (added once, then skipped).
    writeText(m_list, "Word,meaning\nABANDON,رها کردن\nbrief,\nzeta,last\nZeta,again\n");
    const auto before = readFile(m_deck);
    const ImportPlan plan = planImport(m_deck, m_list, true);
    EXPECT_EQ(readFile(m_deck), before);
    ASSERT_FALSE(plan.refused) << plan.refused->reason;
    EXPECT_EQ(plan.added, 1u);
    EXPECT_EQ(plan.updated, 1u);
    EXPECT_EQ(plan.skipped, 2u);
    EXPECT_EQ(plan.addedWords, std::vector<std::string>{"zeta"});
    ASSERT_EQ(plan.updatedCards.size(), 1u);
    EXPECT_EQ(plan.updatedCards[0].id, 1);
    EXPECT_EQ(plan.updatedCards[0].word, "abandon");
    EXPECT_EQ(planImport(m_deck, m_list, false).updated, 0u);

    std::vector<std::pair<std::size_t, std::size_t>> calls;
    const ImportResult done = importWords(m_deck, m_list, true, [&calls](std::size_t at, std::size_t total) {
        calls.emplace_back(at, total);
        return true;
    });
    EXPECT_EQ(done.added, plan.added);
    EXPECT_EQ(done.updated, plan.updated);
    EXPECT_EQ(done.skipped, plan.skipped);
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 2}}));
    // The new card comes before every other in the due order.
    EXPECT_EQ(bookOf(m_deck), (std::vector<std::string>{"ID|Word|ltime|meaning", "1|abandon|3|رها کردن", "2|Brief|1|-",
                                                        "3|zeta|0|last"}));
}

TEST_F(DeckImport, TheImportReadsTheDeckAgain) {
    writeText(m_list, "Word\nzeta\n");
    EXPECT_EQ(planImport(m_deck, m_list, false).added, 1u);
    // Another program adds the word after the plan.
    importWords(m_deck, m_list, false);
    const auto done = importWords(m_deck, m_list, false);
    EXPECT_EQ(done.added, 0u);
    EXPECT_EQ(done.skipped, 1u);
}

struct Refusal {
    const char* name;
    std::string list;
    std::size_t line;
    std::string reason; // after "<list>, "
};

class DeckImportRefusal : public DeckImport, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DeckImportRefusal, NamesTheFirstRefusedLineAndWritesNothing) {
    const Refusal& refusal = GetParam();
    writeText(m_list, refusal.list);
    const auto before = readFile(m_deck);
    const std::string reason = refusal.line == 0 ? m_list + refusal.reason : m_list + ", " + refusal.reason;

    const ImportPlan plan = planImport(m_deck, m_list, true);
    ASSERT_TRUE(plan.refused);
    EXPECT_EQ(plan.refused->line, refusal.line);
    EXPECT_EQ(plan.refused->reason, reason);
    EXPECT_EQ(plan.added + plan.updated + plan.skipped, 0u);
    EXPECT_TRUE(plan.addedWords.empty());

    try {
        importWords(m_deck, m_list, true);
        ADD_FAILURE() << "the import was not refused";
    } catch (const LineError& error) {
        EXPECT_EQ(error.line(), refusal.line);
        EXPECT_EQ(std::string(error.what()), reason);
    }
    EXPECT_EQ(readFile(m_deck), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, DeckImportRefusal, ::testing::Values(
    Refusal{"UnknownColumn", "Word,colour\nzeta,red\n", 1,
            "line 1: unknown column 'colour' (the columns are Word, meaning, synonym, difinition, antonym)"},
    Refusal{"FieldCount", "Word,meaning\nzeta,a\neta\n", 3, "line 3: the record has 1 fields, the header 2"},
    Refusal{"EmptyWord", "Word,meaning\nzeta,a\n ,b\n", 3, "line 3: the word is empty"},
    Refusal{"TooLongForItsColumn", "Word,meaning\nzeta,a\neta," + std::string(256, 'm') + "\n", 3,
            "line 3: the meaning is longer than the 255 characters its column holds"},
    Refusal{"ColumnTheDeckLacks", "Word,antonym\nzeta,\neta,beta\n", 3, "line 3: the deck has no column antonym"},
    Refusal{"OnlyAHeader", "Word,meaning\n", 0, " holds no cards, only its header line"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST_F(DeckImport, ACancelLeavesTheDeckAsItWas) {
    // Enough new cards for several progress calls and for the primary key's entries to be kept for
    // bulk loading when the change is dropped.
    std::string list = "Word,meaning\n";
    for (int i = 0; i < 600; ++i) {
        list += "new" + std::to_string(i) + ",m\n";
    }
    list += "abandon,again\n";
    writeText(m_list, list);
    const auto before = readFile(m_deck);

    // The calls an import makes, on a copy that it completes.
    const std::string copy = m_dir.file("copy.mdb");
    std::filesystem::copy_file(m_deck, copy);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    importWords(copy, m_list, true, [&calls](std::size_t done, std::size_t total) {
        calls.emplace_back(done, total);
        return true;
    });
    ASSERT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 601}, {256, 601}, {512, 601}, {601, 601}}));

    for (std::size_t stop = 0; stop < calls.size(); ++stop) {
        std::size_t call = 0;
        try {
            importWords(m_deck, m_list, true, [&](std::size_t, std::size_t) { return call++ < stop; });
            ADD_FAILURE() << "not cancelled at call " << stop;
        } catch (const Cancelled& cancelled) {
            EXPECT_EQ(std::string(cancelled.what()), m_deck + ": the import was cancelled; nothing was written");
        }
        EXPECT_EQ(call, stop + 1);
        EXPECT_EQ(readFile(m_deck), before) << "cancelled at call " << stop;
        EXPECT_FALSE(std::filesystem::exists(m_deck + "-journal"));
    }
    // Nothing of a cancelled import stays in the way of the next one.
    EXPECT_EQ(importWords(m_deck, m_list, true).added, 600u);
    EXPECT_EQ(bookOf(m_deck), bookOf(copy));
}

} // namespace
} // namespace varzelun::deck
