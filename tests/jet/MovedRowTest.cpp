// Writes aimed at a row that another program moved after the scan that found it. Through the table's
// primary key the row is found again by its key and written where it is now: by a change, by the
// in-place integer update and by the integer update that takes a whole change (an indexed column).
// Without a unique index on the key the writes are refused as before, and nothing is written.
#include "WriteChecks.h"

#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace varzelun::jet {
namespace {

using namespace testing;

// keyedTables() with 4 rows.
std::string deck(const testsupport::TempDir& dir) {
    return keyedTables(dir.file("deck.mdb"), 4);
}

std::vector<Value> row(std::int64_t id, const std::string& word, std::int64_t ltime, std::int64_t rank) {
    return {Value::ofInteger(id), Value::ofText(word), Value::ofInteger(ltime), Value::ofInteger(rank)};
}

struct MoveCase {
    const char* name;
    // What the other program does to row 2 of `table`, in a change of its own.
    std::function<void(Database&, const Table&, Database::Change&)> move;
    // How the write at row 2's old place is refused without an index: "is no longer there" or
    // "no longer holds ID 2".
    std::string refusal;
};

class MovedRow : public ::testing::TestWithParam<MoveCase> {
protected:
    // Opens the deck, notes where row 2 of `table` is, then lets the other program move it.
    void moveRowTwo(const std::string& tableName) {
        m_path = deck(m_dir);
        m_database = Database::open(m_path, OpenMode::ReadWrite);
        m_table = &m_database->table(tableName);
        m_old = findById(*m_database, *m_table, 2);
        {
            const auto other = Database::open(m_path, OpenMode::ReadWrite);
            const Table& table = other->table(tableName);
            auto change = other->begin();
            GetParam().move(*other, table, change);
            change.commit();
        }
        const auto reader = Database::open(m_path, OpenMode::ReadOnly);
        ASSERT_NE(findById(*reader, reader->table(tableName), 2), m_old) << "the row moved";
    }

    testsupport::TempDir m_dir;
    std::string m_path;
    std::unique_ptr<Database> m_database;
    const Table* m_table = nullptr;
    RowLocation m_old;
};

TEST_P(MovedRow, IsFoundByItsPrimaryKeyAndWrittenWhereItIsNow) {
    ASSERT_NO_FATAL_FAILURE(moveRowTwo("book"));
    Database& database = *m_database;
    const Table& book = *m_table;
    Rows expected = dumpTable(*Database::open(m_path, OpenMode::ReadOnly), "book");
    const auto two = std::find_if(expected.begin(), expected.end(), [](const auto& r) { return r[0] == "2"; });
    ASSERT_NE(two, expected.end());

    // A change: expect() gives the row's new place.
    auto change = database.begin();
    const RowLocation now = change.expect(book, m_old, 0, Value::ofInteger(2));
    EXPECT_EQ(now, findById(database, book, 2));
    change.update(book, now, book.columnIndex("Word"), Value::ofText("found again"));
    change.commit();
    (*two)[1] = "found again";
    // In place, together with a row that did not move.
    database.setIntegers(book, 0, book.columnIndex("ltime"),
                         std::vector<Database::IntegerChange>{
                             {m_old, Value::ofInteger(2), std::nullopt, 222},
                             {findById(database, book, 3), Value::ofInteger(3), std::optional<std::int64_t>(30), 333}});
    (*two)[2] = "222";
    (*std::find_if(expected.begin(), expected.end(), [](const auto& r) { return r[0] == "3"; }))[2] = "333";
    // An indexed column: through a whole change, with the expected value checked in the row found.
    database.setIntegers(
        book, 0, book.columnIndex("Rank"),
        std::vector<Database::IntegerChange>{{m_old, Value::ofInteger(2), std::optional<std::int64_t>(2), 7}});
    (*two)[3] = "7";

    EXPECT_EQ(dumpTable(*Database::open(m_path, OpenMode::ReadOnly), "book"), expected);
    if (missingCheckers().empty()) {
        expectSound(m_path, {{"book", expected}});
    }
}

TEST_P(MovedRow, IsRefusedWithoutAUniqueIndexOnTheKey) {
    ASSERT_NO_FATAL_FAILURE(moveRowTwo("loose"));
    Database& database = *m_database;
    const Table& loose = *m_table;
    const auto before = readBytes(m_path);
    const std::string message = m_path + ": the row at page " + std::to_string(m_old.page) + " row " +
                                std::to_string(m_old.slot) + " of table 'loose' " + GetParam().refusal +
                                " (the file was changed by another program); nothing was written";
    const std::vector<std::function<void()>> writes = {
        [&] {
            auto change = database.begin();
            static_cast<void>(change.expect(loose, m_old, 0, Value::ofInteger(2)));
        },
        [&] { database.setInteger(loose, m_old, 0, Value::ofInteger(2), loose.columnIndex("ltime"), 222); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(readBytes(m_path), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MovedRow, ::testing::Values(
    MoveCase{"DeletedAndAddedAgain",
             [](Database& db, const Table& table, Database::Change& change) {
                 change.remove(table, findById(db, table, 2));
                 change.insert(table, row(2, "word 2", 20, 2));
             },
             "is no longer there"},
    MoveCase{"ItsSlotTakenByAnotherKey",
             [](Database& db, const Table& table, Database::Change& change) {
                 change.update(table, findById(db, table, 2), 0, Value::ofInteger(20));
                 change.insert(table, row(2, "word 2", 20, 2));
             },
             "no longer holds ID 2"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::jet
