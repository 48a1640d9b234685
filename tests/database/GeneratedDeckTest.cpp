// The card database over decks written by the project's own writer: orders and updates on
// contents the reference decks do not have.
#include "database/CardDatabase.h"

#include "RowCache.h"
#include "TextKeyCollation.h"
#include "support/DeckBuilder.h"
#include "support/Errors.h"
#include "support/Oracle.h"

#include "jet/Database.h"
#include "jet/Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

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

// Many keys at once, as renumbering writes them: each card with the ID gets the value of its place
// in the list (both cards of an ID held twice), whatever the order of the IDs in the list and in
// the file; the list stops at the first ID that no card holds, with the ones before it written.
TEST_F(GeneratedDeck, DueKeysByIdReachEveryCardWithTheIdUpToTheFirstIdNoCardHolds) {
    DeckPlan deck = DeckPlan::basic(20);
    deck.idPrimaryKey = false;
    deck.cards[3].id = 100;
    deck.cards[11].id = 100;
    deck.cards[0].id = 50; // the IDs after it count on from 51: not ascending in storage order
    open(deck);
    const auto keysById = [&] {
        db.QBT.reopen("select * from book");
        const auto ids = column(db.QBT, "ID");
        db.QBT.reopen("select * from book");
        const auto keys = column(db.QBT, "ltime");
        std::vector<std::pair<std::string, std::string>> pairs;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            pairs.emplace_back(ids[i], keys[i]);
        }
        return pairs;
    };
    const auto before = keysById();
    std::size_t written = 0;
    db.setDueKeys(std::vector<std::string>{"107", "100", "50", "52"}, 1, written);
    EXPECT_EQ(written, 4u);
    auto expected = before;
    for (auto& [id, key] : expected) {
        key = id == "107" ? "1" : id == "100" ? "2" : id == "50" ? "3" : id == "52" ? "4" : key;
    }
    EXPECT_EQ(keysById(), expected);

    EXPECT_EQ(testsupport::messageOf([&] {
                  db.setDueKeys(std::vector<std::string>{"51", "999", "104"}, -1, written);
              }),
              "The card with ID 999 is no longer in the card database; reload the cards");
    EXPECT_EQ(written, 1u);
    for (auto& [id, key] : expected) {
        key = id == "51" ? "-1" : key;
    }
    EXPECT_EQ(keysById(), expected);
}

TEST_F(GeneratedDeck, EqualWordsKeepTheirStorageOrderEitherWay) {
    for (const bool reversed : {false, true}) {
        DeckPlan deck;
        std::vector<std::string> words = {"Apple", "apple", "APPLE", "apPle"};
        if (reversed) {
            std::reverse(words.begin(), words.end());
        }
        for (const std::string& word : words) {
            deck.cards.push_back(CardPlan{word, 3, {}, {}, {}, {}, {}});
        }
        open(deck);
        db.QBT.reopen(DueOrderStatement);
        EXPECT_EQ(column(db.QBT, "Word"), words);
        db.QBT.reopen(AlphabeticalStatement);
        EXPECT_EQ(column(db.QBT, "Word"), words);
    }
}

// Thousands of cards, few distinct keys and words (some equal in the Jet order, others sharing their
// first eight key bytes): both orders are those of a stable sort of the storage order.
TEST_F(GeneratedDeck, ManyTiesKeepTheirStorageOrder) {
    const std::vector<std::string> words = {"apple",         "Apple",           "APPLE", "pear",       "internationale",
                                            "international", "internationally", "b",     "internatio", "zz"};
    DeckPlan deck;
    for (std::size_t i = 0; i < 6000; ++i) {
        deck.cards.push_back(
            CardPlan{words[(i * 7) % words.size()], static_cast<std::int64_t>((i * 13) % 5) - 2, {}, {}, {}, {}, {}});
    }
    open(deck);
    db.QBT.reopen("select * from book");
    const auto storedIds = column(db.QBT, "ID");
    for (const bool byDueKey : {true, false}) {
        SCOPED_TRACE(byDueKey ? "due order" : "alphabetical");
        std::vector<std::size_t> expected(deck.cards.size());
        std::iota(expected.begin(), expected.end(), std::size_t{0});
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            const CardPlan& x = deck.cards[a];
            const CardPlan& y = deck.cards[b];
            if (byDueKey && x.ltime != y.ltime) {
                return x.ltime < y.ltime;
            }
            return TextKeyCollation::compare(x.word, y.word) < 0;
        });
        std::vector<std::string> expectedIds;
        for (const std::size_t card : expected) {
            expectedIds.push_back(storedIds[card]);
        }
        db.QBT.reopen(byDueKey ? DueOrderStatement : AlphabeticalStatement);
        EXPECT_EQ(column(db.QBT, "ID"), expectedIds);
    }
}

// The project's writer indexes only integer columns: the independent writer makes this deck.
TEST_F(GeneratedDeck, CardsAreFoundByTheirIdWhenThePrimaryKeyIsOnWord) {
    if (const auto reason = testsupport::oracleUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    const std::string spec = dir.file("deck.json");
    std::ofstream(spec) << R"({"tables": [
        {"name": "book",
         "columns": [{"name": "ID", "type": "long"}, {"name": "Word", "type": "text", "length": 50},
                     {"name": "ltime", "type": "long"}],
         "indexes": [{"name": "PrimaryKey", "columns": ["Word"], "primary": true}],
         "rows": [[1, "pear", 1], [2, "apple", 2], [3, "fig", 3]]},
        {"name": "Setting",
         "columns": [{"name": "BName", "type": "text", "length": 50}, {"name": "CycleTime", "type": "long"},
                     {"name": "NumberCart", "type": "long"}, {"name": "CyclePayam", "type": "long"}],
         "rows": [["deck", 20, 5, 45]]}]})";
    const std::string path = dir.file("word-key.mdb");
    const auto created = testsupport::runOracle({"create", path, spec});
    ASSERT_EQ(created.status, 0) << created.output;

    db.openCardDatabase(ConnectionTemplate, path);
    db.QBT.reopen(DueOrderStatement);
    db.executeUpdate(SetDueKeyStatement, 40, "2");
    db.executeUpdate(ShiftDueKeyStatement, 100, "3");
    db.QBT.reopen("select ltime from book where id = 2 or id = 3 order by id");
    EXPECT_EQ(column(db.QBT, "ltime"), (std::vector<std::string>{"40", "103"}));
}

TEST_F(GeneratedDeck, AnUnreadableTableFailsOnlyTheStatementsThatUseIt) {
    const std::string path = dir.file("junk.mdb");
    {
        jet::DatabaseWriter writer;
        testsupport::addDeckTables(writer, DeckPlan::basic(3));
        const auto junk = writer.addTable({"junk", {{"N", jet::ColumnType::Long}}, {}});
        writer.addRow(junk, {jet::Cell{std::int64_t{1}}});
        writer.save(path, jet::SaveMode::Overwrite);
    }
    std::uint32_t tdef = 0;
    {
        const auto engine = jet::Database::open(path, jet::OpenMode::ReadOnly);
        tdef = engine->table("junk").tdefPage;
    }
    // Another page type where the table's definition should start.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(tdef) * 4096);
    file.put('\x07');
    file.close();

    db.openCardDatabase(ConnectionTemplate, path);
    db.QBT.reopen(DueOrderStatement);
    EXPECT_EQ(column(db.QBT, "Word"), (std::vector<std::string>{"word1", "word2", "word3"}));
    try {
        db.QBT.reopen("select * from junk");
        FAIL() << "the broken table was read";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
    }
    db.executeUpdate(SetDueKeyStatement, 9, "1");
    db.PayamT.open();
    EXPECT_EQ(db.PayamT.recordCount(), 3);
}

// A book larger than the row cache's budget keeps no cache: an update through SQL, an answer and a
// batch of keys read the rows they change from the file.
TEST_F(GeneratedDeck, ABookPastTheRowCachesBudgetIsWrittenWithoutIt) {
    std::size_t cards = 1;
    while (RowCache::bytesFor(cards, 2) <= jet::budget::RowCacheBytes) {
        cards *= 2;
    }
    const DeckPlan deck = DeckPlan::basic(cards);
    open(deck);
    db.QBT.reopen(DueOrderStatement);
    ASSERT_EQ(db.QBT.recordCount(), static_cast<int>(cards));

    db.executeUpdate(SetDueKeyStatement, 77, "5");
    db.executeUpdate(ShiftDueKeyStatement, 3, "5");
    EXPECT_TRUE(db.answerCard("6", 10, true));
    const std::vector<std::string> first = {"1", "2", "3"};
    std::size_t written = 0;
    db.setDueKeys(first, 1000, written);
    db.flush();

    const auto file = jet::Database::open(dir.file("deck.mdb"), jet::OpenMode::ReadOnly);
    const jet::Table& book = file->table("book");
    std::map<std::int64_t, std::int64_t> keys;
    for (auto cursor = file->scan(book); cursor.next();) {
        const std::int64_t id = cursor.value(book.columnIndex("ID")).integer;
        if (id <= 6) {
            keys[id] = cursor.value(book.columnIndex("ltime")).integer;
        }
    }
    const std::int64_t ltime4 = *deck.cards[3].ltime;
    const std::int64_t ltime6 = *deck.cards[5].ltime;
    EXPECT_EQ(keys, (std::map<std::int64_t, std::int64_t>{
                        {1, 1000}, {2, 1001}, {3, 1002}, {4, ltime4}, {5, 80}, {6, ltime6 + 10}}));
}

TEST_F(GeneratedDeck, AnotherProgramsWriteWithinOneClockTickIsNotLost) {
    DeckPlan deck = DeckPlan::basic(3);
    const std::string path = testsupport::writeDeck(dir.file("deck.mdb"), deck);
    db.openCardDatabase(ConnectionTemplate, path);
    db.QBT.reopen(DueOrderStatement); // the row cache now holds ltime 1 for card 1

    // Another program sets card 1's ltime, and the file's size and time stay as they were.
    std::error_code timeError;
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(path, timeError);
    ASSERT_FALSE(timeError) << timeError.message();
    {
        const auto other = jet::Database::open(path, jet::OpenMode::ReadWrite);
        const jet::Table& book = other->table("book");
        for (auto cursor = other->scan(book); cursor.next();) {
            if (cursor.value(0) == jet::Value::ofInteger(1)) {
                other->setInteger(book, cursor.location(), 0, jet::Value::ofInteger(1), book.columnIndex("ltime"), 500);
            }
        }
        other->flush();
    }
    std::filesystem::last_write_time(path, before, timeError);
    ASSERT_FALSE(timeError) << timeError.message();

    // The answer built on the cached ltime is refused rather than written over the other's value ...
    try {
        db.executeUpdate(ShiftDueKeyStatement, 10, "1");
        FAIL() << "a stale due key was used";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("no longer holds ltime 1 (the file was changed by another program)"),
                  std::string::npos)
            << error.what();
    }
    // ... and the next one reads the file again.
    db.executeUpdate(ShiftDueKeyStatement, 10, "1");
    db.QBT.reopen("select ltime from book where id = 1");
    EXPECT_EQ(column(db.QBT, "ltime"), std::vector<std::string>{"510"});
}

// An answer's write builds on the file and keeps the rows that SQL finds by ID true: after a write
// on a cache that still stood for the file, after another program's write that the file's size and
// time do not show, and for an ID that two rows share (as an UPDATE by ID changes both).
TEST_F(GeneratedDeck, AnswersKeepTheRowsFoundByIdTrue) {
    DeckPlan deck = DeckPlan::basic(4);
    deck.idPrimaryKey = false;
    deck.cards[2].id = 1; // word3 shares ID 1 with word1
    deck.cards[3].id = 4;
    const std::string path = testsupport::writeDeck(dir.file("deck.mdb"), deck);
    db.openCardDatabase(ConnectionTemplate, path);
    db.QBT.reopen(DueOrderStatement); // fills the row cache
    const auto ltimes = [&](int id) {
        db.QUPB.reopen("select ltime from book where id = " + std::to_string(id));
        return column(db.QUPB, "ltime");
    };
    using Texts = std::vector<std::string>;

    EXPECT_TRUE(db.answerCard("1", 10, true));
    EXPECT_EQ(ltimes(1), (Texts{"11", "13"}));
    EXPECT_TRUE(db.answerCard("2", 4, false));
    EXPECT_EQ(ltimes(2), Texts{"4"});

    // Another program sets cards 2 and 4, and the file's size and time stay as they were.
    std::error_code timeError;
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(path, timeError);
    ASSERT_FALSE(timeError) << timeError.message();
    {
        const auto other = jet::Database::open(path, jet::OpenMode::ReadWrite);
        const jet::Table& book = other->table("book");
        for (auto cursor = other->scan(book); cursor.next();) {
            const std::int64_t id = cursor.value(0).integer;
            if (id == 2 || id == 4) {
                other->setInteger(book, cursor.location(), 0, jet::Value::ofInteger(id), book.columnIndex("ltime"),
                                  100);
            }
        }
        other->flush();
    }
    std::filesystem::last_write_time(path, before, timeError);
    ASSERT_FALSE(timeError) << timeError.message();

    EXPECT_TRUE(db.answerCard("2", 1, true));
    EXPECT_EQ(ltimes(2), Texts{"101"});
    EXPECT_EQ(ltimes(4), Texts{"100"});

    // A card no row holds: nothing written.
    const std::string bytes = testsupport::readFile(path);
    EXPECT_FALSE(db.answerCard("9", 1, true));
    EXPECT_EQ(testsupport::readFile(path), bytes);
}

TEST(Connection, WritesNothingUnlessTheOwnerNamesAWritableColumn) {
    testsupport::TempDir dir;
    const std::string path = testsupport::writeDeck(dir.file("deck.mdb"), DeckPlan::basic(2));
    Connection connection;
    connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quoteConnectionValue(path));
    DataSet update("Q", connection);
    update.setStatement("UPDATE book SET ltime = ? WHERE id = ?");
    try {
        update.execute({5, 1});
        FAIL() << "an update was written";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  path + ": column 'ltime' of table 'book' cannot be changed; no table can be written");
    }
    connection.setConnected(false);
    connection.setWritableColumn("book", "ltime");
    update.execute({5, 1});
    DataSet cards("C", connection);
    cards.setStatement("select ltime from book where id = 1");
    cards.open();
    EXPECT_EQ(cards.fieldText("ltime"), "5");
}

} // namespace
} // namespace varzelun::database
