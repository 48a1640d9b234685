// Undo and redo of an editor's steps over a deck, the steps made by imports: undone, the book is as
// it was, byte for byte in its texts, IDs and due keys; redone, as the import left it. A card another
// program changed, removed or put back meanwhile refuses the step, and nothing is written.
#include "deck/CardHistory.h"
#include "deck/DeckExport.h"
#include "deck/DeckImport.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <functional>

namespace varzelun::deck {
namespace {

using testsupport::CardPlan;
using testsupport::readFile;
using testsupport::writeText;

// The book as "ID|Word|ltime|meaning" lines, in the order of the IDs.
std::vector<std::string> bookOf(const std::string& deck) {
    const auto database = jet::Database::open(deck, jet::OpenMode::ReadOnly);
    std::string csv;
    writeTableCsv(*database, "book", [&csv](std::string_view text) { csv += text; });
    std::vector<std::pair<long long, std::string>> rows;
    for (const auto& record : testsupport::parseCsv(csv)) {
        if (record[0] == "ID") {
            continue;
        }
        rows.emplace_back(std::stoll(record[0].value_or("0")), record[0].value_or("") + "|" + record[1].value_or("") +
                                                                   "|" + record[2].value_or("") + "|" +
                                                                   record[3].value_or("-"));
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> lines;
    for (auto& row : rows) {
        lines.push_back(std::move(row.second));
    }
    return lines;
}

// Another program's writes, through a book of its own.
void setMeaning(const std::string& deck, std::int64_t id, const std::string& meaning) {
    DeckBook book(deck);
    auto change = book.database().begin();
    const BookRow* row = book.findId(id);
    change.update(book.table(), row->where, book.textColumn("meaning"), jet::Value::ofText(meaning));
    change.commit();
}

void removeCard(const std::string& deck, std::int64_t id) {
    DeckBook book(deck);
    auto change = book.database().begin();
    change.remove(book.table(), book.findId(id)->where);
    change.commit();
}

void addCard(const std::string& deck, std::int64_t id, const std::string& word) {
    DeckBook book(deck);
    auto values = book.newRow(word, 1);
    values[book.idColumn()] = jet::Value::ofInteger(id);
    auto change = book.database().begin();
    static_cast<void>(change.insert(book.table(), values));
    change.commit();
}

struct Meddling {
    const char* name;
    // What another program does after the import; nullptr: nothing.
    std::function<void(const std::string& deck)> meddle;
    std::int64_t refusedCard;          // the card named by the refusal; 0: the undo goes through
    std::string brief = "2|brief|1|-"; // the card the import left alone, at the end
};

class CardHistoryUndo : public ::testing::TestWithParam<Meddling> {
protected:
    void SetUp() override {
        testsupport::DeckPlan plan;
        plan.cards = {CardPlan{"abandon", 3, "ترک کردن", {}, {}, {}, {}}, CardPlan{"brief", 1, {}, {}, {}, {}, {}},
                      CardPlan{"clarify", 2, "روشن کردن", {}, {}, {}, {}}};
        plan.uniqueWord = true;
        testsupport::writeDeck(m_deck, plan);
        // Updates abandon (1) twice and clarify (3), adds zeta (4) and eta (5).
        writeText(m_list, "Word,meaning\nABANDON,رها کردن\nzeta,last\nclarify,واضح\neta,\nabandon,واگذاشتن\n");
    }

    testsupport::TempDir m_dir;
    std::string m_deck = m_dir.file("deck.mdb");
    std::string m_list = m_dir.file("words.csv");
};

TEST_P(CardHistoryUndo, UndoesAndRedoesAnImportUnlessACardChangedSince) {
    const Meddling& meddling = GetParam();
    auto before = bookOf(m_deck);
    ImportResult done = importWords(m_deck, m_list, true);
    ASSERT_EQ(done.cards.size(), 4u); // abandon once, though two lines update it
    auto imported = bookOf(m_deck);
    ASSERT_EQ(imported, (std::vector<std::string>{"1|abandon|3|واگذاشتن", "2|brief|1|-", "3|clarify|2|واضح",
                                                  "4|zeta|-1|last", "5|eta|0|-"}));
    CardHistory history;
    history.record({"import", std::move(done.cards)});
    if (meddling.meddle) {
        meddling.meddle(m_deck);
    }
    before[1] = meddling.brief;
    imported[1] = meddling.brief;

    if (meddling.refusedCard != 0) {
        const auto bytes = readFile(m_deck);
        try {
            DeckBook book(m_deck);
            history.undo(book);
            ADD_FAILURE() << "the undo was not refused";
        } catch (const CardChangedSince& refusal) {
            EXPECT_EQ(refusal.id(), meddling.refusedCard);
            EXPECT_NE(std::string(refusal.what()).find(m_deck + ": the card '"), std::string::npos) << refusal.what();
        }
        EXPECT_TRUE(readFile(m_deck) == bytes);
        EXPECT_TRUE(history.canUndo());
        EXPECT_FALSE(history.canRedo());
        return;
    }
    {
        DeckBook book(m_deck);
        EXPECT_EQ(history.undo(book).name, "import");
    }
    EXPECT_EQ(bookOf(m_deck), before);
    EXPECT_FALSE(history.canUndo());
    ASSERT_TRUE(history.canRedo());
    {
        DeckBook book(m_deck);
        history.redo(book);
    }
    // The same cards again, with the IDs and due keys the import gave them.
    EXPECT_EQ(bookOf(m_deck), imported);
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, CardHistoryUndo, ::testing::Values(
    Meddling{"NothingChanged", nullptr, 0},
    Meddling{"AnotherCardChanged", [](const std::string& deck) { setMeaning(deck, 2, "کوتاه"); }, 0,
             "2|brief|1|کوتاه"},
    Meddling{"AnUpdatedCardChanged", [](const std::string& deck) { setMeaning(deck, 3, "دیگر"); }, 3},
    Meddling{"AnAddedCardChanged", [](const std::string& deck) { setMeaning(deck, 5, "تازه"); }, 5},
    Meddling{"AnAddedCardRemoved", [](const std::string& deck) { removeCard(deck, 4); }, 4},
    Meddling{"AnUpdatedCardRemoved", [](const std::string& deck) { removeCard(deck, 1); }, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(CardHistory, ARedoIsRefusedWhenTheRemovedCardIsBackAndANewStepDropsTheRedo) {
    testsupport::TempDir dir;
    testsupport::DeckPlan plan;
    plan.cards = {CardPlan{"abandon", 3, "ترک کردن", {}, {}, {}, {}}};
    const std::string deck = testsupport::writeDeck(dir.file("deck.mdb"), plan);
    writeText(dir.file("words.csv"), "Word\nzeta\n");
    CardHistory history;
    history.record({"import", importWords(deck, dir.file("words.csv"), false).cards});
    {
        DeckBook book(deck);
        history.undo(book);
    }
    // Another program puts a card with the ID the undone one had into the deck.
    addCard(deck, 2, "zeta");
    const auto bytes = readFile(deck);
    {
        DeckBook book(deck);
        EXPECT_THROW(history.redo(book), CardChangedSince);
    }
    EXPECT_TRUE(readFile(deck) == bytes);
    EXPECT_TRUE(history.canRedo());
    EXPECT_TRUE(history.record({"edit", {}}));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.nextUndo()->name, "edit");
}

TEST(CardHistory, AStepLargerThanItHoldsIsNotKept) {
    CardHistory history;
    EXPECT_TRUE(history.record({"first", std::vector<CardDelta>(10)}));
    EXPECT_TRUE(history.record({"second", std::vector<CardDelta>(CardHistory::MaxCards - 10)}));
    EXPECT_FALSE(history.record({"huge", std::vector<CardDelta>(CardHistory::MaxCards + 1)}));
    ASSERT_TRUE(history.canUndo());
    EXPECT_EQ(history.nextUndo()->name, "second");
}

} // namespace
} // namespace varzelun::deck
