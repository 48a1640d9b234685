// Answering: the new due keys, the walk through a batch, the end of a batch, and what stays done
// when a step fails. Decks are built in code; one agreement test runs on a reference deck.
#include "ReviewFixture.h"

#include "jet/Error.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace varzelun::review {
namespace {

using testing::ElementsAre;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// One answer on the first or third card of a batch: 40 cards (ID = ltime = 1..40), NumberCart 5.

struct Answer {
    const char* name;
    bool fast;
    bool right;
    int earlierAnswers;    // right answers given before in the same batch (the counter c)
    std::int64_t newLtime; // of the card answered (ID earlierAnswers + 1, ltime earlierAnswers + 1)
};

class AnswerTest : public ReviewFixture, public testing::WithParamInterface<Answer> {};

TEST_P(AnswerTest, WritesTheDueKeyAndMovesToTheNextCard) {
    const Answer& a = GetParam();
    connect(numberedDeck(40));
    review.fastMode = a.fast;
    for (int i = 0; i < a.earlierAnswers; ++i) {
        review.answerRight();
    }
    const auto before = dueKeys();
    const std::int64_t card = a.earlierAnswers + 1;
    ASSERT_EQ(currentId(), std::to_string(card));
    window.take();

    a.right ? review.answerRight() : review.answerWrong();

    auto expected = before;
    expected[card] = a.newLtime;
    EXPECT_EQ(dueKeys(), expected);
    EXPECT_THAT(window.take(), ElementsAre("Default", "Word"));
    EXPECT_EQ(review.batchCounter(), a.earlierAnswers + 1);
    EXPECT_EQ(currentId(), std::to_string(card + 1));
    // The open order still shows the keys of the last reload.
    EXPECT_EQ(database.QBT.fieldText("ltime"), std::to_string(card + 1));
}

// clang-format off
const Answer answers[] = {
    // normal: ltime + step + c;   fast: step + c.   Right: step = 40 cards; wrong: step = NumberCart 5.
    {"NormalRightFirstCard", false, true,  0, 1 + 40},
    {"NormalWrongFirstCard", false, false, 0, 1 + 5},
    {"NormalRightThirdCard", false, true,  2, 3 + 42},
    {"NormalWrongThirdCard", false, false, 2, 3 + 7},
    {"FastRightFirstCard",   true,  true,  0, 40},
    {"FastWrongFirstCard",   true,  false, 0, 5},
    {"FastRightThirdCard",   true,  true,  2, 42},
    {"FastWrongThirdCard",   true,  false, 2, 7},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, testing::ValuesIn(answers),
                         [](const testing::TestParamInfo<Answer>& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------
// Batches.

using BatchTest = ReviewFixture;

TEST_F(BatchTest, TheNumberCartThAnswerReloadsTheDueOrderAndHidesTheWindow) {
    connect(numberedDeck(40));
    for (int i = 0; i < 4; ++i) {
        review.answerRight();
    }
    ASSERT_EQ(currentId(), "5");
    window.take();

    review.answerRight();

    EXPECT_THAT(window.take(), ElementsAre("Default", "close"));
    EXPECT_EQ(review.batchCounter(), 0);
    const auto keys = dueKeys();
    for (std::int64_t card = 1; card <= 5; ++card) {
        EXPECT_EQ(keys.at(card), card + 40 + (card - 1)) << "card " << card;
    }
    // Reloaded: the first due card now is word6, and the order shows the new keys.
    EXPECT_EQ(database.QBT.statement(), database::DueOrderStatement);
    EXPECT_EQ(database.QBT.position(), 0u);
    EXPECT_EQ(currentWord(), "word6");
    EXPECT_EQ(database.QBT.fieldText("ltime"), "6");

    // The next batch starts over at c = 0 on the first due card.
    review.answerRight();
    EXPECT_EQ(dueKeys().at(6), 6 + 40);
    EXPECT_EQ(review.batchCounter(), 1);
}

class SmallBatchTest : public ReviewFixture, public testing::WithParamInterface<const char*> {};

TEST_P(SmallBatchTest, EveryAnswerEndsTheBatch) {
    connect(numberedDeck(3, GetParam()));
    for (const char* word : {"word1", "word2", "word3"}) {
        ASSERT_EQ(currentWord(), word);
        review.answerRight(); // + 3 cards: behind the others
        EXPECT_THAT(window.take(), ElementsAre("Default", "close")) << word;
        EXPECT_EQ(review.batchCounter(), 0);
    }
    EXPECT_EQ(dueKeys(), (std::map<std::int64_t, std::optional<std::int64_t>>{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(currentWord(), "word1");
}

INSTANTIATE_TEST_SUITE_P(NumberCart, SmallBatchTest, testing::Values("1", "0", "-3"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param[0] == '-' ? "Minus" : "") +
                                    (param.param + (param.param[0] == '-'));
                         });

TEST_F(BatchTest, WithFewerCardsThanTheBatchTheLastCardTakesTheRemainingAnswers) {
    connect(numberedDeck(3, "5"));
    Strings answered;
    for (int i = 0; i < 5; ++i) {
        answered.push_back(currentWord());
        review.answerWrong();
    }
    EXPECT_EQ(answered, (Strings{"word1", "word2", "word3", "word3", "word3"}));
    // Wrong: + NumberCart + c, c = 0..4; word3 is moved three times.
    EXPECT_EQ(dueKeys(),
              (std::map<std::int64_t, std::optional<std::int64_t>>{{1, 1 + 5}, {2, 2 + 6}, {3, 3 + 7 + 8 + 9}}));
    EXPECT_EQ(review.batchCounter(), 0);
    EXPECT_EQ(currentWord(), "word1");
}

// Cards removed meanwhile (by the cards window) are passed over, not shown or answered; the current
// one moves on at once; a card put back is shown again; a reload forgets them.
TEST_F(BatchTest, RemovedCardsArePassedOver) {
    connect(numberedDeck(6, "5"));
    EXPECT_FALSE(review.cardRemoved(2));
    EXPECT_FALSE(review.cardRemoved(3));
    review.answerWrong(); // word1
    EXPECT_EQ(currentWord(), "word4");
    EXPECT_TRUE(review.cardRemoved(4));
    EXPECT_EQ(currentWord(), "word5");
    review.cardRestored(4);
    EXPECT_EQ(review.batchCounter(), 1);
    const auto keys = dueKeys();
    EXPECT_EQ(keys.at(2), 2);
    EXPECT_EQ(keys.at(3), 3);
    EXPECT_EQ(keys.at(4), 4);
    review.UpdateQB();
    EXPECT_FALSE(review.cardRemoved(9)); // not the current card: nothing moves
    EXPECT_EQ(currentWord(), "word2");
}

// ---------------------------------------------------------------------------------------------
// Failures: page "Default" is shown first, the counter written last, the update kept once run.

using FailureTest = ReviewFixture;

TEST_F(FailureTest, AnAnswerOnAnEmptyBookWritesNothing) {
    connect(numberedDeck(0));
    const std::string bytes = testsupport::readFile(path());
    for (bool right : {true, false}) {
        EXPECT_THROW(right ? review.answerRight() : review.answerWrong(), Error);
        EXPECT_THAT(window.take(), ElementsAre("Default"));
        EXPECT_EQ(review.batchCounter(), 0);
    }
    EXPECT_EQ(testsupport::readFile(path()), bytes);
}

TEST_F(FailureTest, AFailingUpdateMidBatchKeepsTheCounterAndWritesNothing) {
    // Due order: word1 (ltime 1), the card without an ID (ltime 2), word2 (ltime 3).
    testsupport::DeckPlan deck = numberedDeck(2);
    deck.cards[1].ltime = 3;
    connectTo(writeDeckWithCardWithoutId(tempFile("odd.mdb"), deck, "odd", 2));
    review.answerRight();
    ASSERT_EQ(currentWord(), "odd");
    window.take();
    const std::string bytes = testsupport::readFile(path());

    for (bool right : {true, false}) {
        EXPECT_THROW(right ? review.answerRight() : review.answerWrong(), Error);
        EXPECT_THAT(window.take(), ElementsAre("Default"));
        EXPECT_EQ(review.batchCounter(), 1);
        EXPECT_EQ(currentWord(), "odd");
    }
    EXPECT_EQ(testsupport::readFile(path()), bytes);
}

// An indexed ltime is no reason to refuse an answer: the engine moves the index entry with it.
TEST_F(FailureTest, AnAnswerOnAnIndexedLtimeIsWritten) {
    testsupport::DeckPlan deck = numberedDeck(3);
    deck.indexedLtime = true;
    connect(deck);
    const std::string bytes = testsupport::readFile(path());
    EXPECT_NO_THROW(review.answerRight());
    EXPECT_EQ(review.batchCounter(), 1);
    EXPECT_NE(testsupport::readFile(path()), bytes);
}

TEST_F(FailureTest, AFailingReloadAtTheEndOfTheBatchKeepsTheCounterAndTheWindow) {
    testsupport::DeckPlan deck = numberedDeck(5, "2");
    deck.omit = {"book.difinition"};
    connect(deck);
    // A control that shows the missing column makes every later opening of QBT fail.
    database.QBT.bindField("DBMemo3", "difinition");
    review.answerRight();
    window.take();

    try {
        review.answerRight();
        FAIL() << "the reload went through";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "DBMemo3: Field 'difinition' not found");
    }
    EXPECT_EQ(dueKeys().at(2), 2 + 5 + 1); // the answer's update stays written
    EXPECT_THAT(window.take(), ElementsAre("Default"));
    EXPECT_EQ(review.batchCounter(), 1);
}

TEST_F(FailureTest, AStepBeyond32BitsFailsBeforeTheUpdate) {
    connect(numberedDeck(3, "2147483647"));
    review.fastMode = true;
    review.answerWrong(); // ltime := 2147483647 + 0
    window.take();
    const std::string bytes = testsupport::readFile(path());
    try {
        review.answerWrong(); // 2147483647 + 1
        FAIL() << "the sum went through";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Integer overflow");
    }
    EXPECT_THAT(window.take(), ElementsAre("Default"));
    EXPECT_EQ(review.batchCounter(), 1);
    EXPECT_EQ(testsupport::readFile(path()), bytes);
}

class UnconvertibleNumberCartTest : public ReviewFixture,
                                    public testing::WithParamInterface<testsupport::OptionalText> {
protected:
    void SetUp() override {
        testsupport::DeckPlan deck = numberedDeck(10);
        deck.settingType = testsupport::SettingType::Text;
        deck.settings.front().numberCart = GetParam();
        connect(deck);
        window.take();
    }
    std::string conversionError() const { return "'" + GetParam().value_or("") + "' is not a valid integer value"; }
};

TEST_P(UnconvertibleNumberCartTest, AWrongAnswerFailsBeforeAnything) {
    const std::string bytes = testsupport::readFile(path());
    try {
        review.answerWrong();
        FAIL() << "the wrong answer went through";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), conversionError());
    }
    EXPECT_TRUE(window.take().empty());
    EXPECT_EQ(review.batchCounter(), 0);
    EXPECT_EQ(testsupport::readFile(path()), bytes);
}

TEST_P(UnconvertibleNumberCartTest, ARightAnswerWritesAndThenFails) {
    try {
        review.answerRight();
        FAIL() << "the right answer went through";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), conversionError());
    }
    EXPECT_EQ(dueKeys().at(1), 1 + 10);
    EXPECT_THAT(window.take(), ElementsAre("Default"));
    EXPECT_EQ(review.batchCounter(), 0);
    EXPECT_EQ(currentWord(), "word1"); // the batch did not advance
}

INSTANTIATE_TEST_SUITE_P(Texts, UnconvertibleNumberCartTest,
                         testing::Values(testsupport::OptionalText("abc"), testsupport::OptionalText("5 "),
                                         testsupport::OptionalText()),
                         [](const testing::TestParamInfo<testsupport::OptionalText>& param) {
                             return !param.param                  ? std::string("Null")
                                    : param.param->front() == 'a' ? std::string("Letters")
                                                                  : std::string("TrailingBlank");
                         });

TEST_F(BatchTest, NumberCartIsReadThroughTheIntegerConversion) {
    testsupport::DeckPlan deck = numberedDeck(10);
    deck.settingType = testsupport::SettingType::Text;
    deck.settings.front().numberCart = " $3";
    connect(deck);
    review.answerWrong();
    review.answerWrong();
    review.answerWrong();
    EXPECT_EQ(dueKeys().at(1), 1 + 3);
    EXPECT_EQ(dueKeys().at(3), 3 + 3 + 2);
    EXPECT_EQ(review.batchCounter(), 0); // the third answer ended the batch
}

// ---------------------------------------------------------------------------------------------
// A deck that another program changes while the cards are open: the answer builds on the due key
// the file holds when it is written, and passes over a card that is gone.

// Runs `write` on the deck through an engine of its own, as another program would, and puts the
// file's modification time back: only the file's contents tell of the change.
void changeElsewhere(const std::string& path, const std::function<void(jet::Database&, const jet::Table&)>& write) {
    std::error_code timeError;
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(path, timeError);
    ASSERT_FALSE(timeError) << timeError.message();
    {
        const auto other = jet::Database::open(path, jet::OpenMode::ReadWrite);
        write(*other, other->table("book"));
        other->flush();
    }
    std::filesystem::last_write_time(path, before, timeError);
    ASSERT_FALSE(timeError) << timeError.message();
}

jet::RowLocation rowOf(const jet::Database& database, const jet::Table& book, std::int64_t id) {
    const std::size_t idColumn = book.columnIndex("ID");
    for (auto cursor = database.scan(book); cursor.next();) {
        if (cursor.value(idColumn) == jet::Value::ofInteger(id)) {
            return cursor.location();
        }
    }
    throw Error("no card " + std::to_string(id));
}

struct ChangedKey {
    const char* name;
    bool fast;
    std::optional<std::int64_t> keyElsewhere; // what the other program sets card 1's ltime to
    std::int64_t newLtime;                    // after a right answer: 10 cards, so step 10
    friend void PrintTo(const ChangedKey& c, std::ostream* out) { *out << c.name; }
};

class ChangedKeyTest : public ReviewFixture, public testing::WithParamInterface<ChangedKey> {};

TEST_P(ChangedKeyTest, TheAnswerBuildsOnTheKeyInTheFile) {
    const ChangedKey& c = GetParam();
    connect(numberedDeck(10));
    review.fastMode = c.fast;
    ASSERT_EQ(currentId(), "1");
    changeElsewhere(path(), [&](jet::Database& other, const jet::Table& book) {
        other.setInteger(book, rowOf(other, book, 1), book.columnIndex("ID"), jet::Value::ofInteger(1),
                         book.columnIndex("ltime"), c.keyElsewhere);
    });
    window.take();

    EXPECT_NO_THROW(review.answerRight());

    EXPECT_EQ(dueKeys().at(1), c.newLtime);
    EXPECT_THAT(window.take(), ElementsAre("Default", "Word"));
    EXPECT_EQ(review.batchCounter(), 1);
    EXPECT_EQ(currentId(), "2");
}

// clang-format off
const ChangedKey changedKeys[] = {
    {"Rescheduled",     false, 500,          500 + 10},
    {"RescheduledFast", true,  500,          10},
    {"Emptied",         false, std::nullopt, 10},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Elsewhere, ChangedKeyTest, testing::ValuesIn(changedKeys),
                         [](const testing::TestParamInfo<ChangedKey>& param) { return param.param.name; });

using SharedDeckTest = ReviewFixture;

// Cards stored before the deck had due keys have none: the first answer gives them one.
TEST_F(SharedDeckTest, AnEmptyDueKeyCountsAsZero) {
    testsupport::DeckPlan deck = numberedDeck(10);
    deck.cards[0].ltime = std::nullopt;
    deck.cards[1].ltime = std::nullopt;
    connect(deck);
    ASSERT_EQ(currentId(), "1");
    review.answerRight(); // 0 + 10 + 0
    review.answerWrong(); // 0 + 5 + 1
    EXPECT_EQ(dueKeys().at(1), 10);
    EXPECT_EQ(dueKeys().at(2), 6);
    EXPECT_EQ(review.batchCounter(), 2);
}

// With the ID a primary key the engine finds the card gone through the index; without, by a scan.
class RemovedCardTest : public ReviewFixture, public testing::WithParamInterface<bool> {};

TEST_P(RemovedCardTest, IsPassedOverAndTheBatchGoesOn) {
    testsupport::DeckPlan deck = numberedDeck(10);
    deck.idPrimaryKey = GetParam();
    connect(deck);
    review.answerRight(); // card 1: 1 + 10
    ASSERT_EQ(currentId(), "2");
    changeElsewhere(path(), [](jet::Database& other, const jet::Table& book) {
        auto change = other.begin();
        change.remove(book, rowOf(other, book, 2));
        change.commit();
    });
    const auto before = dueKeys();
    ASSERT_EQ(before.count(2), 0u);
    window.take();

    EXPECT_NO_THROW(review.answerRight());

    EXPECT_EQ(dueKeys(), before); // nothing written, and the card is not back
    EXPECT_THAT(window.take(), ElementsAre("Default", "Word"));
    EXPECT_EQ(review.batchCounter(), 2);
    EXPECT_EQ(currentId(), "3");
    review.answerRight(); // card 3: 3 + 10 + 2
    EXPECT_EQ(dueKeys().at(3), 15);
}

INSTANTIATE_TEST_SUITE_P(IdIndex, RemovedCardTest, testing::Bool(), [](const testing::TestParamInfo<bool>& param) {
    return param.param ? "PrimaryKey" : "NoIndex";
});

// ---------------------------------------------------------------------------------------------
// The due order as the desktop program holds it (readCardsWhenShown): only each card's ID and due
// key; its other fields are read, by its ID, when it becomes the current card.

struct ShownCard {
    const char* name;
    bool primaryKey; // ID an AutoNumber primary key
    bool uniqueId;   // else a plain Long, with a unique index or without
    bool addedAgain; // the other program removes the card and adds it again elsewhere with its ID
    bool memo;       // the texts are Memo, which SQL reads
    friend void PrintTo(const ShownCard& c, std::ostream* out) { *out << c.name; }
};

class ShownCardTest : public ReviewFixture, public testing::WithParamInterface<ShownCard> {};

TEST_P(ShownCardTest, ShowsTheFieldsTheFileHoldsWhenItBecomesCurrent) {
    const ShownCard& c = GetParam();
    testsupport::DeckPlan deck = numberedDeck(10);
    deck.idPrimaryKey = c.primaryKey;
    deck.uniqueId = c.uniqueId;
    deck.memoTexts = c.memo;
    review.readCardsWhenShown();
    connect(deck);
    ASSERT_EQ(currentId(), "1");
    std::optional<jet::RowLocation> before;
    changeElsewhere(path(), [&](jet::Database& other, const jet::Table& book) {
        before = rowOf(other, book, 2);
        auto change = other.begin();
        if (c.addedAgain) {
            change.remove(book, *before);
            change.insert(book, {jet::Value::ofInteger(99), jet::Value::ofText("filler"), jet::Value::ofInteger(99),
                                 jet::Value::null(), jet::Value::null(), jet::Value::null(), jet::Value::null()});
            change.insert(book, {jet::Value::ofInteger(2), jet::Value::ofText("word2 again"), jet::Value::ofInteger(2),
                                 jet::Value::ofText("new meaning"), jet::Value::null(), jet::Value::null(),
                                 jet::Value::null()});
        } else {
            change.update(book, *before, book.columnIndex("Word"), jet::Value::ofText("word2 again"));
            change.update(book, *before, book.columnIndex("meaning"), jet::Value::ofText("new meaning"));
            change.update(book, *before, book.columnIndex("ltime"), jet::Value::ofInteger(500));
        }
        change.commit();
    });
    if (c.addedAgain) {
        const auto file = jet::Database::open(path(), jet::OpenMode::ReadOnly);
        ASSERT_NE(rowOf(*file, file->table("book"), 2), *before) << "the card did not move";
    }

    review.answerRight();

    EXPECT_EQ(currentId(), "2");
    EXPECT_EQ(currentWord(), "word2 again");
    EXPECT_EQ(database.QBT.fieldText("meaning"), "new meaning");
    EXPECT_EQ(database.QBT.fieldText("ltime"), "2"); // the due key of the reload
    review.answerRight();                            // by its ID, where it is now
    EXPECT_EQ(dueKeys().at(2), (c.addedAgain ? 2 : 500) + 10 + 1);
}

// clang-format off
const ShownCard shownCards[] = {
    {"EditedInPlace",           true,  false, false, false},
    {"AddedAgainUniqueIndex",   false, true,  true,  false},
    {"AddedAgainNoIndex",       false, false, true,  false},
    {"EditedInPlaceMemo",       true,  false, false, true},
    {"AddedAgainNoIndexMemo",   false, false, true,  true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Elsewhere, ShownCardTest, testing::ValuesIn(shownCards),
                         [](const testing::TestParamInfo<ShownCard>& param) { return param.param.name; });

struct RemovedBeforeShown {
    const char* name;
    std::size_t cards;
    std::vector<std::int64_t> removed; // by another program, after the reload
    bool answer;                       // answer the first card; else the reminder comes (followDeck)
    const char* shownId;               // the card shown then
    int count;                         // the cards of the due order then
    friend void PrintTo(const RemovedBeforeShown& c, std::ostream* out) { *out << c.name; }
};

class RemovedBeforeShownTest : public ReviewFixture, public testing::WithParamInterface<RemovedBeforeShown> {};

// A card that another program removed after the reload is passed over when its turn comes, as the
// cards window's removals are; when no card after it is left, the due order is read again.
TEST_P(RemovedBeforeShownTest, IsPassedOver) {
    const RemovedBeforeShown& c = GetParam();
    review.readCardsWhenShown();
    connect(numberedDeck(c.cards));
    ASSERT_EQ(currentId(), "1");
    changeElsewhere(path(), [&](jet::Database& other, const jet::Table& book) {
        auto change = other.begin();
        for (const std::int64_t id : c.removed) {
            change.remove(book, rowOf(other, book, id));
        }
        change.commit();
    });
    window.take();

    c.answer ? review.answerRight() : review.followDeck();

    EXPECT_EQ(currentId(), c.shownId);
    EXPECT_EQ(currentWord(), std::string("word") + c.shownId);
    EXPECT_EQ(database.QBT.recordCount(), c.count);
    EXPECT_EQ(review.batchCounter(), c.answer ? 1 : 0);
    EXPECT_EQ(window.take(), (c.answer ? Strings{"Default", "Word"} : Strings{}));
}

// clang-format off
const RemovedBeforeShown removedBeforeShown[] = {
    {"TheNextCard",              10, {2},    true,  "3", 10},
    {"EveryCardAfterIt",         3,  {2, 3}, true,  "1", 1},
    {"TheCurrentOneBeforeItsReminder", 10, {1}, false, "2", 10},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Elsewhere, RemovedBeforeShownTest, testing::ValuesIn(removedBeforeShown),
                         [](const testing::TestParamInfo<RemovedBeforeShown>& param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------
// Agreement with a reference deck from an independent writer: 40 cards, NumberCart 5, ltime with
// negatives and ties.

std::filesystem::path sharedFixture(const char* name) {
    return std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures" / name;
}

TEST_F(BatchTest, AgreesOnTheReferenceDeck) {
    const auto source = sharedFixture("deck-basic.mdb");
    if (!std::filesystem::exists(source)) {
        GTEST_SKIP() << "reference deck not found: " << source;
    }
    const std::string copy = tempFile("deck-basic.mdb");
    std::filesystem::copy_file(source, copy);
    connectTo(copy);
    const auto before = dueKeys();
    std::vector<std::int64_t> ids;
    for (char answer : std::string("RRWRW")) {
        ids.push_back(std::stoll(currentId()));
        answer == 'R' ? review.answerRight() : review.answerWrong();
    }
    auto expected = before;
    const std::int64_t steps[] = {40, 40 + 1, 5 + 2, 40 + 3, 5 + 4};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        *expected[ids[i]] += steps[i];
    }
    EXPECT_EQ(dueKeys(), expected);
    EXPECT_EQ(review.batchCounter(), 0);
    EXPECT_THAT(window.take(), testing::ElementsAreArray(Strings{"Default", "Word", "Default", "Word", "Default",
                                                                 "Word", "Default", "Word", "Default", "close"}));
}

} // namespace
} // namespace varzelun::review
