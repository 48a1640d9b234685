// The card database over the shared reference files: opening, the statements the program sends, the
// updates and what they leave in the file, and the failures.
#include "database/CardDatabase.h"
#include "support/Errors.h"

#include "SharedFixtures.h"

#include "TextKeyCollation.h"
#include "jet/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace varzelun::database {
namespace {

using testsupport::messageOf;

using test::fileBytes;
using test::fixtureOrSkip;
using test::TemporaryCopy;

// One row copied out of a data set, so that it stays valid while the data set moves on. The ID
// stays text, the form in which fieldText() gives it and executeUpdate() takes it.
struct Card {
    std::string id;
    std::int64_t ltime = 0;
    std::string word;
};

// Every row of QBT from the current one to the end, as (ID, ltime, Word).
std::vector<Card> remainingCards(DataSet& cards) {
    // recordCount() is the size of the whole result, whatever the current row, so the data set has
    // to stand on its first row here, as it does after a reopen. An ltime without a number in it
    // would make std::stoll throw.
    std::vector<Card> result;
    for (int i = 0; i < cards.recordCount(); ++i) {
        result.push_back({cards.fieldText("ID"), std::stoll(cards.fieldText("ltime")), cards.fieldText("Word")});
        cards.next();
    }
    return result;
}

// GoogleTest builds a new fixture object for each test, so `db` starts unconnected with its data
// sets closed, and no test sees the connection of another.
class CardDatabaseTest : public testing::Test {
protected:
    CardDatabase db;
    std::optional<TemporaryCopy> deck;

    // Connects `db` to a copy of the shared deck `name` (in `deck`, removed at the end of the test)
    // and loads `cards` into QBT; false when the test skipped because the deck is absent.
    bool openCopy(const std::string& name, const char* cards = DueOrderStatement) {
        // A skip marks the test but cannot return from its caller, so the flag is asked right
        // after, here and in each test that fetches a fixture itself.
        const auto path = fixtureOrSkip(name);
        if (IsSkipped()) {
            return false;
        }
        // The tests that write work on a copy, because the reference decks are shared and a
        // changed key would alter what other tests expect.
        deck.emplace(path);
        db.openCardDatabase(ConnectionTemplate, deck->string());
        db.QBT.reopen(cards);
        return true;
    }

    // The cards of `path` in storage order, read without any ORDER BY.
    std::vector<Card> cardsInStorageOrder(const std::string& path) {
        // A connection of its own leaves the result and the current row of `db` untouched, so a
        // test can compare the two orders.
        CardDatabase other;
        other.openCardDatabase(ConnectionTemplate, path);
        other.QBT.reopen("select * from book");
        return remainingCards(other.QBT);
    }
};

// Opens the shared file itself rather than a copy, since it only reads. Connecting runs the
// settings query and puts SetT on its row, while QBT stays closed until a statement is given to
// it.
TEST_F(CardDatabaseTest, OpenConnectsAndPositionsTheSettingsOnTheirRow) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    db.openCardDatabase(ConnectionTemplate, path.string());
    EXPECT_TRUE(db.ADOC.connected());
    EXPECT_EQ(db.ADOC.connectionString(),
              std::string(ConnectionTemplate) + "Data Source=" + quoteConnectionValue(path.string()));
    EXPECT_TRUE(db.SetT.active());
    EXPECT_EQ(db.SetT.fieldText("BName"), "\u0644\u063A\u0627\u062A \u067E\u0627\u064A\u0647");
    EXPECT_EQ(db.SetT.fieldText("CycleTime"), "20");
    // Spelled in lower case here and as NumberCart elsewhere: the column lookup must ignore case.
    EXPECT_EQ(db.SetT.fieldText("numbercart"), "5");
    EXPECT_EQ(db.SetT.fieldText("CyclePayam"), "45");
    EXPECT_FALSE(db.QBT.active());
}

// Checks the due order twice: against words known from the fixture, then as a whole against a sort
// computed in the test. Keys compared as text would put 10 before 9.
TEST_F(CardDatabaseTest, DueOrderIsNumericByDueKeyThenByWord) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    db.openCardDatabase(ConnectionTemplate, path.string());
    db.QBT.reopen(DueOrderStatement);
    ASSERT_EQ(db.QBT.recordCount(), 40);
    const auto due = remainingCards(db.QBT);

    // The fixture's ties, negative and zero keys, and 9 before 10.
    const std::vector<std::string> firstWords = {"candid", "genuine", "anticipate", "eloquent"};
    for (std::size_t i = 0; i < firstWords.size(); ++i) {
        EXPECT_EQ(due[i].word, firstWords[i]);
    }
    EXPECT_EQ(due[0].ltime, -3);
    // The first of the cards that share key 12. The assertion after it makes sure that three
    // entries can be read from there; the words then show that equal keys fall back to the
    // alphabetical order.
    const auto twelve = std::find_if(due.begin(), due.end(), [](const Card& card) { return card.ltime == 12; });
    ASSERT_LE(twelve + 3, due.end());
    EXPECT_EQ(twelve[0].word, "abandon");
    EXPECT_EQ(twelve[1].word, "ambiguous");
    EXPECT_EQ(twelve[2].word, "brief");
    const auto nine = std::find_if(due.begin(), due.end(), [](const Card& card) { return card.ltime == 9; });
    EXPECT_EQ(std::next(nine)->ltime, 10);

    // The whole order equals the storage order sorted by (ltime, Word).
    auto expected = cardsInStorageOrder(path.string());
    // The sort is stable, so cards equal in both key and word keep their storage order. As IDs are
    // compared row by row below, the query has to leave such ties in storage order too.
    std::stable_sort(expected.begin(), expected.end(), [&](const Card& a, const Card& b) {
        return a.ltime != b.ltime ? a.ltime < b.ltime : TextKeyCollation::compare(a.word, b.word) < 0;
    });
    ASSERT_EQ(due.size(), expected.size());
    for (std::size_t i = 0; i < due.size(); ++i) {
        EXPECT_EQ(due[i].id, expected[i].id) << "row " << i;
    }
}

// One statement run on one deck. `byDueKey` tells whether the rows must rise by ltime before the
// word counts, or by the word alone.
struct OrderCase {
    const char* name;
    const char* fixture;
    const char* statement;
    bool byDueKey;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by its name;
// without it a failure would show the bytes of the struct.
void PrintTo(const OrderCase& order, std::ostream* out) {
    *out << order.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one that CardDatabaseTest already has.
class StatementOrder : public CardDatabaseTest, public testing::WithParamInterface<OrderCase> {};

// The ORDER BY of the statements against the same order computed here from the storage order.
TEST_P(StatementOrder, MatchesTheSortedStorageOrder) {
    const OrderCase& order = GetParam();
    const auto path = fixtureOrSkip(order.fixture);
    if (IsSkipped()) {
        return;
    }
    db.openCardDatabase(ConnectionTemplate, path.string());
    db.QBT.reopen(order.statement);
    const auto actual = remainingCards(db.QBT);
    const auto stored = cardsInStorageOrder(path.string());
    ASSERT_EQ(actual.size(), stored.size());
    // Comparing neighbours is enough to prove the whole order. Different due keys must rise
    // strictly; equal keys, or a statement that sorts by word only, leave the decision to the
    // word, where equal words are allowed. The assertions stop at the first wrong pair, so a deck
    // of ten thousand cards does not flood the output.
    for (std::size_t i = 1; i < actual.size(); ++i) {
        const Card& a = actual[i - 1];
        const Card& b = actual[i];
        if (order.byDueKey && a.ltime != b.ltime) {
            ASSERT_LT(a.ltime, b.ltime) << "row " << i;
        } else {
            ASSERT_LE(TextKeyCollation::compare(a.word, b.word), 0) << a.word << " before " << b.word << ", row " << i;
        }
    }
    // Takes the cards by value and sorts their IDs as text. That is not numeric order, but both
    // sides are sorted alike, which is what the comparison needs.
    auto ids = [](std::vector<Card> cards) {
        std::vector<std::string> result;
        for (const Card& card : cards) {
            result.push_back(card.id);
        }
        std::sort(result.begin(), result.end());
        return result;
    };
    // The neighbour check would still pass if one card were missing and another came twice; equal
    // ID lists rule that out.
    EXPECT_EQ(ids(actual), ids(stored));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, StatementOrder, testing::Values(
    OrderCase{"BasicAlphabetical", "deck-basic.mdb", AlphabeticalStatement, false},
    OrderCase{"ScriptsAndEmojiDue", "deck-cjk-emoji.mdb", DueOrderStatement, true},
    OrderCase{"ScriptsAndEmojiAlphabetical", "deck-cjk-emoji.mdb", AlphabeticalStatement, false},
    OrderCase{"DeletedRowsDue", "deck-deleted-rows.mdb", DueOrderStatement, true},
    OrderCase{"TenThousandDue", "deck-large-10k.mdb", DueOrderStatement, true},
    OrderCase{"TenThousandAlphabetical", "deck-large-10k.mdb", AlphabeticalStatement, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST_F(CardDatabaseTest, NamesInOtherCasesAreFound) {
    const auto path = fixtureOrSkip("deck-case.mdb");
    if (IsSkipped()) {
        return;
    }
    // A copy, because the test ends with an update.
    TemporaryCopy copy(path);
    db.openCardDatabase(ConnectionTemplate, copy.string());
    EXPECT_EQ(db.SetT.fieldText("BName"), "\u0644\u063A\u0627\u062A \u067E\u0627\u064A\u0647");
    EXPECT_EQ(db.SetT.fieldText("CycleTime"), "20");
    db.QBT.reopen(DueOrderStatement);
    ASSERT_EQ(db.QBT.recordCount(), 10);
    EXPECT_EQ(db.QBT.fieldText("Word"), "candid");
    EXPECT_EQ(db.QBT.fieldText("ltime"), "-3");
    EXPECT_FALSE(db.QBT.fieldText("difinition").empty());
    db.PayamT.reopen(MessageListStatement);
    EXPECT_EQ(db.PayamT.recordCount(), 6);
    EXPECT_FALSE(db.PayamT.fieldText("Jomle").empty());

    // The ID is kept before the reopen, which moves the data set to another card. The card goes
    // from the lowest key, -3, to 77 and so from the first place to the last, which shows that the
    // update found its table and columns as well.
    const std::string id = db.QBT.fieldText("ID");
    db.executeUpdate(SetDueKeyStatement, 77, id);
    db.QBT.reopen(DueOrderStatement);
    const auto cards = remainingCards(db.QBT);
    EXPECT_EQ(cards.back().id, id);
    EXPECT_EQ(cards.back().ltime, 77);
}

// An open result without rows differs from a closed data set: texts are empty, the count is 0 and
// next() does nothing, whereas a closed one throws for the count and for next().
TEST_F(CardDatabaseTest, EmptyBookHasNoCurrentCard) {
    if (!openCopy("deck-empty-book.mdb")) {
        return;
    }
    EXPECT_TRUE(db.QBT.active());
    EXPECT_EQ(db.QBT.recordCount(), 0);
    EXPECT_TRUE(db.QBT.eof());
    EXPECT_EQ(db.QBT.fieldText("Word"), "");
    EXPECT_EQ(db.QBT.fieldText("ID"), "");
    db.QBT.next();
    const auto before = fileBytes(deck->path());
    // With no current row fieldText("ID") is empty, and the update has to refuse that ID before it
    // touches the file, hence the comparison of the bytes before and after.
    EXPECT_EQ(messageOf([&] { db.executeUpdate(ShiftDueKeyStatement, 5, db.QBT.fieldText("ID")); }),
              "There is no current card to update: its ID is empty");
    EXPECT_EQ(fileBytes(deck->path()), before);
}

// A settings table without rows is no failure when connecting: SetT is open with a count of 0, and
// each setting reads as an empty text.
TEST_F(CardDatabaseTest, SettingTableWithoutRowsGivesEmptyTexts) {
    const auto path = fixtureOrSkip("deck-no-setting-rows.mdb");
    if (IsSkipped()) {
        return;
    }
    db.openCardDatabase(ConnectionTemplate, path.string());
    EXPECT_TRUE(db.SetT.active());
    EXPECT_EQ(db.SetT.recordCount(), 0);
    for (const char* column : {"BName", "CycleTime", "NumberCart", "CyclePayam"}) {
        EXPECT_EQ(db.SetT.fieldText(column), "") << column;
    }
}

TEST_F(CardDatabaseTest, MissingBoundColumnFailsButLeavesTheDataSetOpen) {
    const auto path = fixtureOrSkip("deck-missing-column.mdb");
    if (IsSkipped()) {
        return;
    }
    // Bound before the opening, because the columns are checked when a statement is opened. The
    // failure names the control and the column of the binding that did not fit.
    db.QBT.bindField("DBText1", "Word");
    db.QBT.bindField("DBMemo3", "difinition");
    db.QBT.bindField("DBMemo4", "antonym");
    db.openCardDatabase(ConnectionTemplate, path.string());
    EXPECT_EQ(messageOf([&] { db.QBT.reopen(DueOrderStatement); }), "DBMemo3: Field 'difinition' not found");
    // The check comes after the rows are loaded, so its failure does not take them away: the
    // present columns can be read, and the absent one gives an empty text.
    EXPECT_TRUE(db.QBT.active());
    EXPECT_EQ(db.QBT.recordCount(), 10);
    EXPECT_FALSE(db.QBT.fieldText("Word").empty());
    EXPECT_EQ(db.QBT.fieldText("difinition"), "");
}

// Here the statement itself fails, so there are no rows to keep and the data set stays closed,
// unlike after a missing bound column. fieldText() still answers with an empty text, which lets
// bound controls go blank, while recordCount() and next() throw.
TEST_F(CardDatabaseTest, MissingMessageTableLeavesTheDataSetClosed) {
    const auto path = fixtureOrSkip("deck-no-payam.mdb");
    if (IsSkipped()) {
        return;
    }
    db.openCardDatabase(ConnectionTemplate, path.string());
    EXPECT_EQ(messageOf([&] { db.PayamT.reopen(MessageListStatement); }), "no such table: payam");
    EXPECT_FALSE(db.PayamT.active());
    EXPECT_EQ(db.PayamT.fieldText("Jomle"), "");
    EXPECT_EQ(messageOf([&] { (void)db.PayamT.recordCount(); }),
              "PayamT: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(messageOf([&] { db.PayamT.next(); }), "PayamT: Cannot perform this operation on a closed dataset");
    // The connection and the other data sets carry on.
    EXPECT_TRUE(db.ADOC.connected());
    db.QBT.reopen(DueOrderStatement);
    EXPECT_EQ(db.QBT.recordCount(), 10);
}

// An open result is a snapshot: updates go to the file by card ID, wherever the data set stands,
// and the result shows them only after a reopen.
TEST_F(CardDatabaseTest, UpdatesGoToTheFileAndLeaveTheOpenResultAsItWas) {
    if (!openCopy("deck-basic.mdb")) {
        return;
    }
    const std::string first = db.QBT.fieldText("ID"); // candid, -3
    db.QBT.next();
    const std::string second = db.QBT.fieldText("ID"); // genuine, -1

    // The first statement replaces the key, the second adds to it: the first card gets 1000, the
    // second -1 + 100 = 99.
    db.executeUpdate(SetDueKeyStatement, 1000, first);
    db.executeUpdate(ShiftDueKeyStatement, 100, second);
    db.flush();

    // The open result: same row, same texts, same count.
    EXPECT_EQ(db.QBT.position(), 1u);
    EXPECT_EQ(db.QBT.fieldText("ID"), second);
    EXPECT_EQ(db.QBT.fieldText("ltime"), "-1");
    EXPECT_EQ(db.QBT.recordCount(), 40);

    // The file, read through another connection.
    CardDatabase other;
    other.openCardDatabase(ConnectionTemplate, deck->string());
    other.QBT.reopen(DueOrderStatement);
    const auto cards = remainingCards(other.QBT);
    EXPECT_EQ(cards.back().id, first);
    EXPECT_EQ(cards.back().ltime, 1000);
    // The second card is looked up by its ID, since its new place depends on the keys of the other
    // cards.
    const auto moved = std::find_if(cards.begin(), cards.end(), [&](const Card& card) { return card.id == second; });
    ASSERT_NE(moved, cards.end());
    EXPECT_EQ(moved->ltime, 99);

    // Reopening shows the new order.
    db.QBT.reopen(DueOrderStatement);
    // candid and genuine have moved back with 1000 and 99, so the third card of the old order now
    // leads.
    EXPECT_EQ(db.QBT.fieldText("Word"), "anticipate");
}

// The shifted key must fit a signed 32-bit integer: 2147483600 + 100 = 2147483700 is above the
// limit of 2147483647, and the negative pair passes the lower limit in the same way.
TEST_F(CardDatabaseTest, ResultOutsideThirtyTwoBitsFailsAndWritesNothing) {
    if (!openCopy("deck-basic.mdb")) {
        return;
    }
    const std::string id = db.QBT.fieldText("ID");
    for (const auto& startAndStep : {std::pair{2147483600, 100}, std::pair{-2147483600, -100}}) {
        const std::int32_t step = startAndStep.second;
        db.executeUpdate(SetDueKeyStatement, startAndStep.first, id);
        // Read after the starting key was set, so the comparison covers the refused shift alone.
        const auto before = fileBytes(deck->path());
        const std::string message = messageOf([&] { db.executeUpdate(ShiftDueKeyStatement, step, id); });
        EXPECT_NE(message.find("out of range for column 'ltime'"), std::string::npos) << message;
        EXPECT_EQ(fileBytes(deck->path()), before);
    }
    // At the very limit it still works.
    db.executeUpdate(SetDueKeyStatement, 2147483600, id);
    // 2147483600 + 47 is exactly 2147483647, the largest key that fits; no other card can have a
    // higher one, so the changed card comes last.
    db.executeUpdate(ShiftDueKeyStatement, 47, id);
    db.QBT.reopen(DueOrderStatement);
    EXPECT_EQ(remainingCards(db.QBT).back().ltime, 2147483647);
}

TEST_F(CardDatabaseTest, OnlyTheDueKeyOfACardCanBeWritten) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    TemporaryCopy copy(path);
    db.openCardDatabase(ConnectionTemplate, copy.string());
    const auto before = fileBytes(copy.path());
    // Each statement has two parameters, like the permitted ones, so that it is refused for what
    // it would change and not for a wrong parameter count. The last one names the right column,
    // but 5 + 0.5 is not an integer.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"UPDATE book SET meaning = ? WHERE id = ?", "column 'meaning' of table 'book' cannot be changed"},
        {"UPDATE book SET ltime = ?, Word = 'x' WHERE id = ?", "column 'Word' of table 'book' cannot be changed"},
        {"UPDATE book SET id = ? WHERE id = ?", "column 'ID' of table 'book' cannot be changed"},
        {"UPDATE Setting SET CycleTime = ? WHERE CycleTime <> ?", "column 'CycleTime' of table 'Setting' cannot"},
        {"DELETE FROM book WHERE ltime <> ? AND id = ?", "rows of table 'book' cannot be changed"},
        {"INSERT INTO payam(Jomle) VALUES (? || ?)", "rows of table 'payam' cannot be changed"},
        {"UPDATE book SET ltime = ? + 0.5 WHERE id = ?", "is not an integer"},
    };
    for (const auto& statementAndMessage : refused) {
        const char* statement = statementAndMessage.first;
        const std::string message = messageOf([&] { db.executeUpdate(statement, 5, "1"); });
        // Only a part of each message is looked for, so the words around it may change without
        // breaking the test.
        EXPECT_NE(message.find(statementAndMessage.second), std::string::npos) << statement << ": " << message;
    }
    // One comparison after the loop covers all the refusals, since none of them may have written
    // anything.
    EXPECT_EQ(fileBytes(copy.path()), before);
    // The ID has to be valid as a whole; its leading 1 must not be taken for card 1.
    EXPECT_EQ(messageOf([&] { db.executeUpdate(SetDueKeyStatement, 5, "1 OR 1=1"); }),
              "'1 OR 1=1' is not a valid card ID");
}

// The engine moves the index entries of an indexed ltime with its value.
TEST_F(CardDatabaseTest, IndexedDueKeyIsChanged) {
    const auto path = fixtureOrSkip("deck-indexed-ltime.mdb");
    if (IsSkipped()) {
        return;
    }
    TemporaryCopy copy(path);
    const auto before = fileBytes(copy.path());
    db.openCardDatabase(ConnectionTemplate, copy.string());
    db.QBT.reopen(DueOrderStatement);
    // QBT is not reopened in between, so both statements meet the same card: its key becomes 5 and
    // then 5 + 5 = 10.
    for (const char* statement : {SetDueKeyStatement, ShiftDueKeyStatement}) {
        EXPECT_NO_THROW(db.executeUpdate(statement, 5, db.QBT.fieldText("ID")));
    }
    db.flush();
    EXPECT_NE(fileBytes(copy.path()), before);
}

TEST_F(CardDatabaseTest, UpdatesFindTheirCardAmongManyAndSeeChangesOfOtherPrograms) {
    if (!openCopy("deck-large-10k.mdb", AlphabeticalStatement)) {
        return;
    }
    // Renumber the first hundred cards in alphabetical order, as the renumbering does.
    std::vector<std::string> ids;
    // The cards get the keys -1 to -100 in alphabetical order. The updates leave the open result
    // alone, so next() keeps walking that order although the keys in the file change underneath.
    for (int place = 1; place <= 100; ++place) {
        ids.push_back(db.QBT.fieldText("ID"));
        db.executeUpdate(SetDueKeyStatement, -place, ids.back());
        db.QBT.next();
    }
    db.QBT.reopen(DueOrderStatement);
    for (int place = 1; place <= 100; ++place) {
        // The lowest key comes first, so the hundred cards return in reverse: place 1 is ids[99]
        // with key -100, place 100 is ids[0] with key -1. This needs a deck in which no other card
        // sorts among them.
        ASSERT_EQ(db.QBT.fieldText("ID"), ids[static_cast<std::size_t>(100 - place)]);
        ASSERT_EQ(db.QBT.fieldText("ltime"), std::to_string(place - 101));
        db.QBT.next();
    }

    // Another program changes a card's key; the next shift starts from the key in the file.
    {
        // A second engine on the same file plays the other program. The block closes it before
        // `db` writes again.
        auto engine = jet::Database::open(deck->string(), jet::OpenMode::ReadWrite);
        const jet::Table& book = engine->table("book");
        const std::size_t idColumn = book.columnIndex("ID");
        const std::size_t ltimeColumn = book.columnIndex("ltime");
        for (auto cursor = engine->scan(book); cursor.next();) {
            if (cursor.displayText(idColumn) == ids.front()) {
                engine->setInteger(book, cursor.location(), idColumn, cursor.value(idColumn), ltimeColumn, 500);
            }
        }
    }
    // File times may be coarse; make the change visibly later.
    std::filesystem::last_write_time(deck->path(),
                                     std::filesystem::last_write_time(deck->path()) + std::chrono::seconds(2));
    // The key in the file is now 500, so the shift gives 501; starting from the -1 that `db` wrote
    // itself would give 0.
    db.executeUpdate(ShiftDueKeyStatement, 1, ids.front());
    db.QBT.reopen(DueOrderStatement);
    const auto cards = remainingCards(db.QBT);
    const auto card = std::find_if(cards.begin(), cards.end(), [&](const Card& c) { return c.id == ids.front(); });
    ASSERT_NE(card, cards.end());
    EXPECT_EQ(card->ltime, 501);
}

} // namespace
} // namespace varzelun::database

namespace varzelun::database {
namespace {

// A connected deck whose due order, settings and messages are loaded holds no lock while it waits:
// another program's change gets the writer's and the exclusive lock at once.
TEST(IdleConnection, HoldsNoLock) {
    for (const char* fixture : {"deck-basic.mdb", "deck-memo.mdb"}) {
        // Adds the deck's name to a failure message, which otherwise would not tell which round of
        // the loop failed.
        SCOPED_TRACE(fixture);
        const auto path = fixtureOrSkip(fixture);
        if (testing::Test::IsSkipped()) {
            return;
        }
        TemporaryCopy copy(path);
        CardDatabase db;
        db.openCardDatabase(ConnectionTemplate, copy.string());
        db.QBT.reopen(DueOrderStatement);
        db.PayamT.reopen("select * from payam");
        // Moves off the first row, so the connection waits as it does in use, in the middle of a
        // loaded result.
        db.QBT.next();

        const auto other = jet::Database::open(copy.string(), jet::OpenMode::ReadWrite);
        // A lock still held by `db` would then make the change fail after 50 milliseconds instead
        // of a longer wait.
        other->setLockTimeout(std::chrono::milliseconds(50));
        const jet::Table& book = other->table("book");
        std::optional<jet::RowLocation> first;
        // Takes the location of the first row in storage order; which card it is does not matter.
        // A deck without cards leaves `first` empty, and the assertion stops the test before it is
        // dereferenced.
        for (auto cursor = other->scan(book); cursor.next() && !first;) {
            first = cursor.location();
        }
        ASSERT_TRUE(first);
        auto change = other->begin();
        change.update(book, *first, book.columnIndex("ltime"), jet::Value::ofInteger(123456));
        // `db` is still connected with its results open at this point; the commit goes through
        // only if it holds no lock in the way.
        EXPECT_NO_THROW(change.commit());
    }
}

} // namespace
} // namespace varzelun::database
