// Renumbering: every card's ltime becomes its place in alphabetical order, the due order is
// reloaded, and a failing update stops the loop with the earlier keys kept.
#include "ReviewFixture.h"

#include "jet/Error.h"

namespace varzelun::review {
namespace {

using Keys = std::map<std::int64_t, std::optional<std::int64_t>>;

// IDs 1..5 in an order that is neither alphabetical nor due.
testsupport::DeckPlan fruitDeck() {
    testsupport::DeckPlan deck = testsupport::DeckPlan::basic(0);
    for (auto [word, ltime] : {std::pair{"pear", 50}, {"apple", -3}, {"fig", 7}, {"banana", 7}, {"cherry", 0}}) {
        testsupport::CardPlan card;
        card.word = word;
        card.ltime = ltime;
        deck.cards.push_back(card);
    }
    return deck;
}

// The words and ltime texts of QBT from its current row to the end.
std::vector<std::pair<std::string, std::string>> walk(database::DataSet& cards) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = static_cast<int>(cards.position()); i < cards.recordCount(); ++i, cards.next()) {
        rows.emplace_back(cards.fieldText("Word"), cards.fieldText("ltime"));
    }
    return rows;
}

using RenumberTest = ReviewFixture;

TEST_F(RenumberTest, NumbersTheCardsAlphabeticallyAndReloadsTheDueOrder) {
    connect(fruitDeck());
    review.answerRight(); // a batch under way: its counter survives the renumbering
    window.take();

    review.renumber();

    EXPECT_EQ(dueKeys(), (Keys{{1, 5}, {2, 1}, {3, 4}, {4, 2}, {5, 3}}));
    EXPECT_EQ(database.QBT.statement(), database::DueOrderStatement);
    EXPECT_EQ(walk(database.QBT), (std::vector<std::pair<std::string, std::string>>{
                                      {"apple", "1"}, {"banana", "2"}, {"cherry", "3"}, {"fig", "4"}, {"pear", "5"}}));
    EXPECT_EQ(review.batchCounter(), 1);
    EXPECT_TRUE(window.take().empty());
}

// Memo texts keep book from being read straight from the engine: its IDs come as texts through SQL.
TEST_F(RenumberTest, NumbersADeckWithMemoTextsAsAnyOther) {
    testsupport::DeckPlan deck = fruitDeck();
    deck.memoTexts = true;
    connect(deck);

    review.renumber();

    EXPECT_EQ(dueKeys(), (Keys{{1, 5}, {2, 1}, {3, 4}, {4, 2}, {5, 3}}));
    EXPECT_EQ(database.QBT.statement(), database::DueOrderStatement);
}

TEST_F(RenumberTest, AnEmptyBookStillReloads) {
    connect(numberedDeck(0));
    const std::string bytes = testsupport::readFile(path());
    database.QBT.reopen(database::AlphabeticalStatement);

    review.renumber();

    EXPECT_EQ(database.QBT.statement(), database::DueOrderStatement);
    EXPECT_TRUE(database.QBT.active());
    EXPECT_EQ(database.QBT.recordCount(), 0);
    EXPECT_EQ(testsupport::readFile(path()), bytes);
}

TEST_F(RenumberTest, AFailingUpdateStopsTheLoopAndKeepsTheEarlierKeys) {
    // A card without an ID sorts third; it cannot be updated.
    const std::string file = writeDeckWithCardWithoutId(tempFile("odd.mdb"), fruitDeck(), "date", 99);
    connectTo(file);
    review.answerRight();

    EXPECT_THROW(review.renumber(), Error);

    // apple 1, banana 2, cherry 3, then "date" fails: fig and pear keep their keys.
    EXPECT_EQ(dueKeysOnDisk(file), (Keys{{0, 99}, {1, 50}, {2, 1}, {3, 7}, {4, 2}, {5, 3}}));
    EXPECT_EQ(database.QBT.statement(), database::AlphabeticalStatement);
    EXPECT_EQ(currentWord(), "date");
    EXPECT_EQ(review.batchCounter(), 1);
}

// A due key too narrow for the deck: the numbering stops at the first number the column cannot hold,
// the cards numbered before it keep their keys and the current card is the one that failed.
TEST_F(RenumberTest, ANumberOutOfTheColumnsRangeStopsTheLoopOnThatCard) {
    testsupport::DeckPlan deck = testsupport::DeckPlan::basic(0);
    deck.ltimeType = jet::ColumnType::Byte;
    for (int i = 0; i < 300; ++i) {
        testsupport::CardPlan card;
        card.word = "w" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        card.ltime = 0;
        deck.cards.push_back(card);
    }
    connect(deck);

    EXPECT_THROW(review.renumber(), Error);

    const Keys keys = dueKeys();
    for (std::int64_t id = 1; id <= 300; ++id) {
        EXPECT_EQ(keys.at(id), id <= 255 ? id : 0) << "card " << id;
    }
    EXPECT_EQ(currentWord(), "w255");
}

// An indexed ltime is renumbered like any other: the engine moves the index entries with it.
TEST_F(RenumberTest, RenumbersAnIndexedLtime) {
    testsupport::DeckPlan deck = fruitDeck();
    deck.indexedLtime = true;
    connect(deck);
    const std::string bytes = testsupport::readFile(path());

    EXPECT_NO_THROW(review.renumber());

    EXPECT_NE(testsupport::readFile(path()), bytes);
}

} // namespace
} // namespace varzelun::review
