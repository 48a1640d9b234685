// Database::updateIntegerByKey: the row is found by its key however another program left it (changed,
// moved, removed), the new value is built on the value in the file at the moment of the write, and
// what cannot be written leaves the file as it was.
#include "WriteChecks.h"

#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace varzelun::jet {
namespace {

using namespace testing;

// keyedTables() with 3 rows.
std::string deck(const testsupport::TempDir& dir) {
    return keyedTables(dir.file("deck.mdb"), 3);
}

using Other = std::function<void(Database&, const Table&)>;

struct KeyedCase {
    const char* name;
    const char* table;
    Other other;              // what another program does after the row of ID 2 was seen
    const char* column;       // the column written
    bool addToCurrent;        // raise by 5, or set to 5
    std::string rowAfterward; // the row of ID 2 afterwards, values joined by ","; empty: no such row
};

void setLtimeTo500(Database& db, const Table& table) {
    db.setInteger(table, findById(db, table, 2), 0, Value::ofInteger(2), table.columnIndex("ltime"), 500);
}

void emptyLtime(Database& db, const Table& table) {
    db.setInteger(table, findById(db, table, 2), 0, Value::ofInteger(2), table.columnIndex("ltime"), std::nullopt);
}

// Deletes the row of ID 2 and adds it again elsewhere, with ltime 40.
void moveRowTwo(Database& db, const Table& table) {
    auto change = db.begin();
    change.remove(table, findById(db, table, 2));
    change.insert(table, {Value::ofInteger(2), Value::ofText("word 2"), Value::ofInteger(40), Value::ofInteger(2)});
    change.commit();
}

void removeRowTwo(Database& db, const Table& table) {
    auto change = db.begin();
    change.remove(table, findById(db, table, 2));
    change.commit();
}

class KeyedUpdate : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(KeyedUpdate, BuildsOnTheRowAsTheFileHoldsIt) {
    const KeyedCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = deck(dir);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& table = database->table(c.table);
    const RowLocation seen = findById(*database, table, 2);
    if (c.other) {
        const auto other = Database::open(path, OpenMode::ReadWrite);
        c.other(*other, other->table(c.table));
    }
    const auto before = readBytes(path);

    const auto written = database->updateIntegerByKey(table, std::span(&seen, 1), 0, Value::ofInteger(2),
                                                      table.columnIndex(c.column), 5, c.addToCurrent);

    Rows expected = dumpTable(*Database::open(path, OpenMode::ReadOnly), c.table);
    const auto two = std::find_if(expected.begin(), expected.end(), [](const auto& row) { return row[0] == "2"; });
    if (c.rowAfterward.empty()) {
        EXPECT_TRUE(written.empty());
        EXPECT_EQ(two, expected.end());
        EXPECT_EQ(readBytes(path), before);
        return;
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].where, findById(*database, table, 2));
    ASSERT_NE(two, expected.end());
    std::string row;
    for (const auto& value : *two) {
        row += (row.empty() ? "" : ",") + value;
    }
    EXPECT_EQ(row, c.rowAfterward);
    if (missingCheckers().empty()) {
        expectSound(path, {{c.table, expected}});
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, KeyedUpdate, ::testing::Values(
    KeyedCase{"Raised",                 "book",  {}, "ltime", true,  "2,word 2,25,2"},
    KeyedCase{"Set",                    "loose", {}, "ltime", false, "2,word 2,5,2"},
    KeyedCase{"AnIndexedColumn",        "book",  {}, "Rank",  true,  "2,word 2,20,7"},
    KeyedCase{"ChangedElsewhere",       "book",  setLtimeTo500, "ltime", true, "2,word 2,505,2"},
    KeyedCase{"ChangedElsewhereAndSet", "book",  setLtimeTo500, "ltime", false, "2,word 2,5,2"},
    KeyedCase{"EmptiedElsewhere",       "loose", emptyLtime, "ltime", true, "2,word 2,5,2"},
    KeyedCase{"MovedWithAPrimaryKey",   "book",  moveRowTwo, "ltime", true, "2,word 2,45,2"},
    KeyedCase{"MovedWithoutAnIndex",    "loose", moveRowTwo, "ltime", true, "2,word 2,45,2"},
    KeyedCase{"RemovedWithAPrimaryKey", "book",  removeRowTwo, "ltime", true, ""},
    KeyedCase{"RemovedWithoutAnIndex",  "loose", removeRowTwo, "ltime", true, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(KeyedUpdateRefusals, LeaveTheFileAsItWas) {
    testsupport::TempDir dir;
    const std::string path = deck(dir);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const RowLocation two = findById(*database, book, 2);
    database->setInteger(book, two, 0, Value::ofInteger(2), book.columnIndex("ltime"), 2147483600);
    const auto before = readBytes(path);
    const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
        {[&] { database->updateIntegerByKey(book, std::span(&two, 1), 0, Value::ofInteger(2), 2, 100, true); },
         path + ": 2147483700 is out of range for column 'ltime' of table 'book' (Long: -2147483648 to 2147483647)"},
        {[&] { database->updateIntegerByKey(book, {}, 0, Value::ofInteger(2), 2, -2147483649, false); },
         path + ": -2147483649 is out of range for column 'ltime' of table 'book' (Long: -2147483648 to 2147483647)"},
        {[&] { database->updateIntegerByKey(book, {}, 0, Value::ofInteger(2), 1, 1, true); },
         path + ": column 'Word' of table 'book' is Text; only Byte, Integer and Long columns take a number this way"},
    };
    for (const auto& [write, message] : refusals) {
        try {
            write();
            ADD_FAILURE() << "written: " << message;
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(readBytes(path), before);
    // The change of a refused write is gone: the next one goes through.
    EXPECT_EQ(database->updateIntegerByKey(book, {}, 0, Value::ofInteger(2), 2, 47, true).size(), 1u);
}

// A row stored before the column was added holds no value for it: it counts as 0, and the row is
// rewritten in the table's current layout.
TEST(KeyedUpdateOldRows, GiveARowStoredBeforeTheColumnItsValue) {
    if (const std::string missing = missingCheckers(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    testsupport::TempDir dir;
    const std::string path = dir.file("old.mdb");
    createWithOracle(path, R"({"tables":[{"name":"book","columns":[{"name":"ID","type":"long"},
      {"name":"Word","type":"text","length":50}],"rows":[[1,"old"],[2,"older"]]}],
      "steps":[{"op":"addColumns","table":"book","columns":[{"name":"ltime","type":"long"}]}]})");
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const RowLocation two = findById(*database, book, 2);
    const auto written = database->updateIntegerByKey(book, std::span(&two, 1), 0, Value::ofInteger(2),
                                                      book.columnIndex("ltime"), 7, true);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_FALSE(written[0].previous.has_value());
    EXPECT_EQ(written[0].value, 7);
    const Rows expected = {{"1", "old", "<null>"}, {"2", "older", "7"}};
    EXPECT_EQ(dumpTable(*Database::open(path, OpenMode::ReadOnly), "book"), expected);
    expectSound(path, {{"book", expected}});
}

} // namespace
} // namespace varzelun::jet
