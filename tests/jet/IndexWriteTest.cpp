// Index maintenance on row writes: decks made by the oracle with the indexes users add (an index on
// ltime, a unique index and a primary key on Word, a descending (ltime, Word) index, ltime added after
// rows were stored, memo values of every storage form). After the writes our reader, the oracle's dump
// and mdb-export give the rows, and the oracle's check finds every index exact.
#include "OracleSupport.h"
#include "WriteChecks.h"

#include "jet/IndexCursor.h"
#include "support/DeckBuilder.h"
#include "support/Errors.h"

#include <gtest/gtest.h>
#include <optional>

#include <random>
#include <set>

namespace varzelun::jet {
namespace {

using namespace testing;

// Table book (ID AutoNumber, Word Text(60), meaning Memo), ltime Long added after the first rows.
std::string deckSpec(std::size_t rows) {
    std::string json = R"({"tables":[{"name":"book","columns":[{"name":"ID","type":"autonumber"},
      {"name":"Word","type":"text","length":60},{"name":"meaning","type":"memo","compressed":false}],"rows":[)";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string meaning = i % 3 == 0 ? "short" : std::string(i % 3 == 1 ? 900 : 9000, 'm');
        json += (i > 0 ? "," : "") + std::string("[null,\"old") + std::to_string(i) + "\",\"" + meaning + "\"]";
    }
    json += R"(]}],"steps":[{"op":"addColumns","table":"book","columns":[{"name":"ltime","type":"long"}]},
      {"op":"addRows","table":"book","rows":[{"Word":"later","ltime":5,"meaning":"added"}]}]})";
    return json;
}

// The oracle's deck of `rows` old rows (and one added after ltime), with every index.
std::string makeDeck(const testsupport::TempDir& dir, std::size_t rows) {
    const std::string path = dir.file("deck.mdb");
    createWithOracle(path, deckSpec(rows));
    for (const std::vector<std::string>& index : {std::vector<std::string>{"PrimaryKey+unique", "Word"},
                                                  {"ltime", "ltime"},
                                                  {"WordUnique+unique", "Word"},
                                                  {"due", "-ltime", "Word"}}) {
        std::vector<std::string> arguments = {"addindex", path, "book"};
        arguments.insert(arguments.end(), index.begin(), index.end());
        const auto added = runOracle(arguments);
        if (added.status != 0) {
            throw Error("addindex failed: " + added.output);
        }
    }
    return path;
}

RowLocation findWord(const Database& database, const Table& table, const std::string& word) {
    const std::size_t column = table.columnIndex("Word");
    for (auto cursor = database.scan(table); cursor.next();) {
        if (cursor.value(column) == Value::ofText(word)) {
            return cursor.location();
        }
    }
    throw Error("no row " + word);
}

// Every index walks through exactly the table's rows.
void expectIndexesExact(const Database& database, const Table& table) {
    std::multiset<std::pair<std::uint32_t, std::uint16_t>> rows;
    for (auto cursor = database.scan(table); cursor.next();) {
        rows.insert({cursor.location().page, cursor.location().slot});
    }
    for (const Index& index : table.indexes) {
        std::multiset<std::pair<std::uint32_t, std::uint16_t>> entries;
        for (auto cursor = database.walkIndex(table, index); cursor.next();) {
            entries.insert({cursor.location().page, cursor.location().slot});
        }
        EXPECT_EQ(entries, rows) << "index " << index.name;
    }
}

class IndexWrites : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = missingCheckers(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
    testsupport::TempDir m_dir;
};

TEST_F(IndexWrites, KeepEveryIndexOnInsertUpdateAndDelete) {
    const std::string path = makeDeck(m_dir, 12);
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        ASSERT_EQ(book.indexes.size(), 4u);
        expected = dumpTable(*database, "book");
        const std::size_t word = book.columnIndex("Word");
        const std::size_t ltime = book.columnIndex("ltime");
        auto change = database->begin();
        // A row stored before ltime existed gains it; another gets a new Word (its primary key).
        change.update(book, findWord(*database, book, "old1"), ltime, Value::ofInteger(42));
        expected[1][ltime] = "42";
        change.update(book, findWord(*database, book, "old2"), word, Value::ofText("renamed"));
        expected[2][word] = "renamed";
        change.update(book, findWord(*database, book, "later"), ltime, Value::null());
        expected[12][ltime] = "<null>";
        change.remove(book, findWord(*database, book, "old4"));
        change.insert(
            book, {Value::null(), Value::ofText("fresh"), Value::ofText(std::string(5000, 'z')), Value::ofInteger(-3)});
        change.commit();
        expected.erase(expected.begin() + 4);
        expected.push_back({"14", "fresh", std::string(5000, 'z'), "-3"});
    }
    expectSound(path, {{"book", expected}});
    const auto database = Database::open(path, OpenMode::ReadOnly);
    expectIndexesExact(*database, database->table("book"));
}

TEST_F(IndexWrites, RefuseADuplicateOfAUniqueKeyBeforeWriting) {
    const std::string path = makeDeck(m_dir, 3);
    const auto original = readBytes(path);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const auto expectRefused = [&](const std::function<void(Database::Change&)>& write) {
        auto change = database->begin();
        try {
            write(change);
            FAIL() << "written";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()),
                      path + ": the index 'PrimaryKey' of table 'book' already holds the value old0; nothing was "
                             "written");
        }
    };
    expectRefused([&](Database::Change& change) {
        change.insert(book, {Value::null(), Value::ofText("old0"), Value::null(), Value::null()});
    });
    expectRefused([&](Database::Change& change) {
        change.update(book, findWord(*database, book, "old2"), book.columnIndex("Word"), Value::ofText("old0"));
    });
    EXPECT_EQ(readBytes(path), original);
}

// An answer's setInteger on an indexed ltime, and on rows stored before ltime was added.
TEST_F(IndexWrites, SetIntegerOnIndexedColumnsAndOlderRows) {
    const std::string path = makeDeck(m_dir, 6);
    const std::string fixture = m_dir.file("indexed.mdb");
    writeBytes(fixture, readBytes(sharedDir() + "/fixtures/deck-indexed-ltime.mdb"));
    Rows expected;
    Rows expectedFixture;
    for (const std::string& file : {path, fixture}) {
        const auto database = Database::open(file, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        Rows rows = dumpTable(*database, "book");
        const std::size_t ltime = book.columnIndex("ltime");
        std::size_t n = 0;
        for (auto cursor = database->scan(book); cursor.next(); ++n) {
            if (n % 2 == 0) {
                const auto value = static_cast<std::int64_t>(1000 - n);
                database->setInteger(book, cursor.location(), 0, cursor.value(0), ltime, value);
                rows[n][ltime] = std::to_string(value);
            }
        }
        database->flush();
        (file == path ? expected : expectedFixture) = rows;
    }
    expectSound(path, {{"book", expected}});
    expectSound(fixture, {{"book", expectedFixture}});
}

// A batch on an indexed ltime that meets a row holding another key: the changes before it are made,
// with their index entries, and the rest are not.
TEST_F(IndexWrites, ABatchOnAnIndexedColumnStopsAtAFailingChangeKeepingTheOnesBefore) {
    const std::string path = makeDeck(m_dir, 8);
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        const std::size_t ltime = book.columnIndex("ltime");
        expected = dumpTable(*database, "book");
        std::vector<Database::IntegerChange> changes;
        std::size_t n = 0;
        for (auto cursor = database->scan(book); cursor.next(); ++n) {
            // The fourth change names a key its row does not hold.
            const Value key = n == 3 ? Value::ofInteger(999) : cursor.value(0);
            changes.push_back({cursor.location(), key, std::nullopt, static_cast<std::int64_t>(100 - n)});
            if (n < 3) {
                expected[n][ltime] = std::to_string(100 - n);
            }
        }
        EXPECT_NE(testsupport::messageOf([&] {
                      database->setIntegers(book, 0, ltime, changes);
                  }).find("no longer holds ID 999"),
                  std::string::npos);
        expectIndexesExact(*database, book);
    }
    expectSound(path, {{"book", expected}});
}

// Thousands of rows with long keys: leaves and intermediate pages split and the tree gains levels.
TEST_F(IndexWrites, SplitPagesAndAddLevels) {
    const std::string path = makeDeck(m_dir, 3);
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        expected = dumpTable(*database, "book");
        // Changes of 300 rows each, few enough for the entries to go into the tree one by one
        // (more are loaded in bulk; see KeepManyWritesOfOneChangeTogether).
        std::optional<Database::Change> change;
        std::mt19937 random(7);
        for (std::size_t i = 0; i < 3000; ++i) {
            if (i % 300 == 0) {
                if (change) {
                    change->commit();
                }
                change.emplace(database->begin());
            }
            // Words of 50 letters in no order, so that entries go everywhere in the tree.
            std::string word = std::to_string(random() % 1000000) + "-" + std::to_string(i);
            word = std::string(60 - word.size() - 1, static_cast<char>('a' + i % 26)) + word;
            const auto ltime = static_cast<std::int64_t>(random() % 50);
            change->insert(book, {Value::null(), Value::ofText(word), Value::null(), Value::ofInteger(ltime)});
            expected.push_back({std::to_string(5 + i), word, "<null>", std::to_string(ltime)});
        }
        change->commit();
    }
    expectSound(path, {{"book", expected}});
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    expectIndexesExact(*database, book);
    auto cursor = database->walkIndex(book, book.indexes[0]);
    ASSERT_TRUE(cursor.next());
    EXPECT_GE(cursor.depth(), 3u);
}

// One change of thousands of inserts, updates and deletes on the same pages, which stay decoded while
// the change runs: its own scans and index walks see every entry before commit, and a duplicate
// refused late in the next large change drops all of it, however many pages it had split.
TEST_F(IndexWrites, KeepManyWritesOfOneChangeTogether) {
    const std::string path = makeDeck(m_dir, 1);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const std::size_t word = book.columnIndex("Word");
    const std::size_t ltime = book.columnIndex("ltime");
    Rows expected = dumpTable(*database, "book");
    const std::size_t before = expected.size(); // rows of IDs 1 to `before`
    const auto wordOf = [](std::size_t i) {
        return std::string(40, static_cast<char>('a' + (i * 7) % 26)) + std::to_string(i);
    };
    {
        auto change = database->begin();
        std::vector<RowLocation> added;
        for (std::size_t i = 0; i < 1500; ++i) {
            const auto time = static_cast<std::int64_t>(i % 40);
            added.push_back(
                change.insert(book, {Value::null(), Value::ofText(wordOf(i)), Value::null(), Value::ofInteger(time)}));
            expected.push_back({std::to_string(before + 1 + i), wordOf(i), "<null>", std::to_string(time)});
        }
        for (std::size_t i = 0; i < 1500; i += 3) {
            const std::int64_t time = 1000 - static_cast<std::int64_t>(i);
            change.update(book, added[i], ltime, Value::ofInteger(time));
            expected[before + i][ltime] = std::to_string(time);
        }
        for (std::size_t i = 1; i < 1500; i += 5) {
            const std::string renamed = "z" + wordOf(i).substr(1);
            change.update(book, added[i], word, Value::ofText(renamed));
            expected[before + i][word] = renamed;
        }
        for (std::size_t i = 1500; i-- > 0;) {
            if (i % 4 == 2) {
                change.remove(book, added[i]);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(before + i));
            }
        }
        ASSERT_EQ(dumpTable(*database, "book"), expected);
        expectIndexesExact(*database, book);
        change.commit();
    }
    expectIndexesExact(*database, book);
    const auto committed = readBytes(path);
    {
        auto change = database->begin();
        for (std::size_t i = 0; i < 1500; ++i) {
            change.insert(book, {Value::null(), Value::ofText("more" + wordOf(i)), Value::null(), Value::null()});
        }
        EXPECT_THROW(change.insert(book, {Value::null(), Value::ofText(wordOf(0)), Value::null(), Value::null()}),
                     Error);
    }
    EXPECT_EQ(readBytes(path), committed);
    ASSERT_EQ(dumpTable(*database, "book"), expected);
    expectIndexesExact(*database, book);
    expectSound(path, {{"book", expected}});
}

// Random inserts, updates and deletes, each its own change, on a deck with every index; every hundred
// writes our reader must give the expected rows and every index walk the table's rows, every three
// hundred the oracle's check must pass (each run starts a JVM); at the end mdb-export and the oracle's
// dump read the rows too.
TEST_F(IndexWrites, SurviveThousandsOfRandomWrites) {
    constexpr std::size_t Writes = 1500;
    constexpr std::size_t CheckEvery = 100;
    constexpr std::size_t OracleEvery = 300;
    const std::string path = makeDeck(m_dir, 300);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const std::size_t word = book.columnIndex("Word");
    const std::size_t meaning = book.columnIndex("meaning");
    const std::size_t ltime = book.columnIndex("ltime");
    Rows expected = dumpTable(*database, "book");
    std::int64_t nextId = static_cast<std::int64_t>(expected.size()) + 1;
    std::mt19937 random(20261215);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::string> letters = {"a", "b", "k", "m", "z", "0", "7", "ب", "پ", "ک", "ی", "ش", " "};
    std::size_t counter = 0;
    const auto freshWord = [&] {
        std::string text;
        for (std::size_t i = 0, n = 1 + pick(12); i < n; ++i) {
            text += letters[pick(letters.size())];
        }
        return "w" + text + std::to_string(counter++);
    };
    const auto freshMeaning = [&]() -> std::pair<Value, std::string> {
        switch (pick(4)) {
        case 0:
            return {Value::null(), "<null>"};
        case 1:
            return {Value::ofText("کوتاه"), "کوتاه"};
        case 2:
            return {Value::ofText(std::string(700 + pick(2000), 'q')), ""};
        default:
            return {Value::ofText(std::string(5000 + pick(6000), 'c')), ""};
        }
    };
    const auto freshLtime = [&]() -> std::pair<Value, std::string> {
        if (pick(10) == 0) {
            return {Value::null(), "<null>"};
        }
        const auto value = static_cast<std::int64_t>(pick(2000)) - 100;
        return {Value::ofInteger(value), std::to_string(value)};
    };
    for (std::size_t n = 1; n <= Writes; ++n) {
        const std::size_t kind = pick(10);
        const std::size_t row = pick(expected.size());
        const RowLocation where = findWord(*database, book, expected[row][word]);
        auto change = database->begin();
        if (kind < 4) {
            const auto [value, text] = freshLtime();
            change.update(book, where, ltime, value);
            expected[row][ltime] = text;
        } else if (kind == 4) {
            if (pick(5) == 0) {
                const std::string taken = expected[pick(expected.size())][word];
                if (taken != expected[row][word]) {
                    EXPECT_THROW(change.update(book, where, word, Value::ofText(taken)), Error);
                    continue;
                }
            }
            const std::string text = freshWord();
            change.update(book, where, word, Value::ofText(text));
            expected[row][word] = text;
        } else if (kind == 5) {
            auto [value, text] = freshMeaning();
            change.update(book, where, meaning, value);
            expected[row][meaning] = text.empty() ? value.text : text;
        } else if (kind < 8 || expected.size() < 100) {
            const std::string text = freshWord();
            auto [value, shown] = freshMeaning();
            const auto [time, timeText] = freshLtime();
            change.insert(book, {Value::null(), Value::ofText(text), value, time});
            expected.push_back({std::to_string(nextId++), text, shown.empty() ? value.text : shown, timeText});
        } else {
            change.remove(book, where);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(row));
        }
        change.commit();
        if (n % CheckEvery == 0) {
            SCOPED_TRACE("after " + std::to_string(n) + " writes");
            ASSERT_EQ(sorted(dumpTable(*database, "book")), sorted(expected));
            expectIndexesExact(*database, book);
        }
        if (n % OracleEvery == 0) {
            const auto check = runOracle({"check", path});
            ASSERT_EQ(check.output, "ok\n");
        }
    }
    expectSound(path, {{"book", expected}});
}

} // namespace
} // namespace varzelun::jet
