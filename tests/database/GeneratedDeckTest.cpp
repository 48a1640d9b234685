// The card database over decks written by the project's own writer: orders and updates on
// contents the reference decks do not have.
#include "database/CardDatabase.h"

#include "TextKeyCollation.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

namespace varzelun::database {
namespace {

using testsupport::CardPlan;
using testsupport::DeckPlan;

std::vector<std::string> column(DataSet& dataSet, const char* name) {
    std::vector<std::string> texts;
    for (int i = 0; i < dataSet.recordCount(); ++i, dataSet.next()) {
        texts.push_back(dataSet.fieldText(name));
    }
    return texts;
}

class GeneratedDeck : public testing::Test {
protected:
    testsupport::TempDir dir;
    CardDatabase db;

    void open(const DeckPlan& deck) {
        db.openCardDatabase(ConnectionTemplate, testsupport::writeDeck(dir.file("deck.mdb"), deck));
    }
};

TEST_F(GeneratedDeck, TiesOnTheDueKeyFollowJetsTextOrder) {
    DeckPlan deck;
    for (const char* word : {"cop", "its", "co-op", "9", "coop", "-abc", "it's", "1-0", "abc", "COOP", "10"}) {
        deck.cards.push_back(CardPlan{word, 7, "m", {}, {}, {}, {}});
    }
    deck.cards.push_back(CardPlan{"zebra", 6, {}, {}, {}, {}, {}});
    deck.cards.push_back(CardPlan{"null key", std::nullopt, {}, {}, {}, {}, {}});
    open(deck);
    db.QBT.reopen(DueOrderStatement);
    // A null key first, as the engine sorts nulls; "coop" and "COOP" are equal and keep the order
    // in which they are stored.
    EXPECT_EQ(column(db.QBT, "Word"), (std::vector<std::string>{"null key", "zebra", "10", "1-0", "9", "abc", "-abc",
                                                                "coop", "COOP", "co-op", "cop", "its", "it's"}));
    db.QBT.reopen(DueOrderStatement);
    EXPECT_EQ(db.QBT.fieldText("ltime"), "");
    // Descending: nulls last, ties still in text order.
    db.QBT.reopen("SELECT word FROM book ORDER BY ltime DESC, word DESC");
    EXPECT_EQ(column(db.QBT, "word"), (std::vector<std::string>{"it's", "its", "cop", "co-op", "coop", "COOP", "-abc",
                                                                "abc", "9", "1-0", "10", "zebra", "null key"}));
}

TEST_F(GeneratedDeck, WordsOutsideAsciiSortByTheirJetKeys) {
    DeckPlan deck;
    const std::vector<std::string> words = {
        "\u06A9\u062A\u0627\u0628", "book", "\u0622\u0628",      "\u00E9cole", "ecole",
        "\u0628\u0627\u063A",       "Zoe",  "\u0627\u0628\u0631"};
    for (const std::string& word : words) {
        deck.cards.push_back(CardPlan{word, 1, {}, {}, {}, {}, {}});
    }
    open(deck);
    db.QBT.reopen(AlphabeticalStatement);
    const auto sorted = column(db.QBT, "Word");
    ASSERT_EQ(sorted.size(), words.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_LT(TextKeyCollation::compare(sorted[i - 1], sorted[i]), 0) << sorted[i - 1] << " before " << sorted[i];
    }
    EXPECT_EQ(sorted.front(), "book");
    EXPECT_EQ(sorted[1], "ecole");
}

TEST_F(GeneratedDeck, UpdatesWorkWithoutAPrimaryKeyAndReachEveryCardWithTheId) {
    DeckPlan deck = DeckPlan::basic(20);
    deck.idPrimaryKey = false;
    deck.cards[3].id = 100;
    deck.cards[11].id = 100; // the same ID twice: an update of that ID changes both, as in Access
    open(deck);
    db.QBT.reopen(DueOrderStatement);
    db.executeUpdate(ShiftDueKeyStatement, 1000, "100");
    db.executeUpdate(SetDueKeyStatement, -5, "1");
    db.QBT.reopen(DueOrderStatement);
    const auto ids = column(db.QBT, "ID");
    db.QBT.reopen(DueOrderStatement);
    const auto keys = column(db.QBT, "ltime");
    EXPECT_EQ(ids.front(), "1");
    EXPECT_EQ(keys.front(), "-5");
    EXPECT_EQ(std::vector<std::string>(ids.end() - 2, ids.end()), (std::vector<std::string>{"100", "100"}));
    EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()), (std::vector<std::string>{"1004", "1012"}));

    // A query by ID finds the cards through the row cache and still reads their texts.
    db.QBT.reopen("select * from book where id = 100 order by ltime");
    EXPECT_EQ(column(db.QBT, "Word"), (std::vector<std::string>{"word4", "word12"}));
    db.QBT.reopen("select meaning from book where id = 2");
    EXPECT_EQ(column(db.QBT, "meaning"), std::vector<std::string>{deck.cards[1].meaning.value()});
}

} // namespace
} // namespace varzelun::database
