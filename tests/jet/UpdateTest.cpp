// The in-place update: exactly which bytes change, what is refused (and then nothing is written),
// the check against rows changed by another program, and what stays done when a write fails.
#include "JetTestSupport.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace varzelun::jet {
namespace {

using namespace testing;

// A database over an in-memory image that the test can still reach, as another program would.
struct Open {
    MemoryFile* file = nullptr;
    std::unique_ptr<Database> database;

    explicit Open(std::vector<std::uint8_t> bytes, OpenMode mode = OpenMode::ReadWrite, bool writable = true) {
        auto memory = std::make_unique<MemoryFile>(std::move(bytes), writable);
        file = memory.get();
        database = Database::open(std::move(memory), "image.mdb", mode);
    }
    // The location of the row of `table` whose first column is `id`.
    RowLocation find(const std::string& table, std::int64_t id) const {
        const Table& t = database->table(table);
        for (auto cursor = database->scan(t); cursor.next();) {
            if (cursor.value(0) == Value::ofInteger(id)) {
                return cursor.location();
            }
        }
        throw Error("no such row");
    }
    void set(const std::string& table, std::int64_t id, const std::string& column, std::optional<std::int64_t> value) {
        const Table& t = database->table(table);
        database->setInteger(t, find(table, id), 0, Value::ofInteger(id), t.columnIndex(column), value);
    }
};

struct ChangeCase {
    const char* name;
    std::int64_t id;
    const char* column;
    std::optional<std::int64_t> value;
    std::size_t valueBytes; // bytes that may differ in the value
    bool maskChanges;       // one more byte, one bit, for the null mask
};

class Change : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Change, TouchesOnlyTheValueAndItsMaskBit) {
    const ChangeCase& c = GetParam();
    const auto original = smallImage();
    Open open(original);
    auto expected = dumpTable(*open.database, "cards");
    const Table& cards = open.database->table("cards");
    expected[static_cast<std::size_t>(c.id - 1)][cards.columnIndex(c.column)] =
        c.value ? std::to_string(*c.value) : "<null>";

    open.set("cards", c.id, c.column, c.value);

    // The value bytes lie in the row's fixed area, the null mask at the row's end: at most
    // `valueBytes` adjacent bytes change, and then possibly the mask byte, by exactly one bit.
    const auto changed = differingOffsets(original, open.file->bytes());
    ASSERT_LE(changed.size(), c.valueBytes + (c.maskChanges ? 1 : 0));
    if (c.maskChanges) {
        ASSERT_FALSE(changed.empty());
        const std::size_t mask = changed.back();
        EXPECT_EQ(__builtin_popcount(original[mask] ^ open.file->bytes()[mask]), 1);
    }
    const std::size_t valueCount = changed.size() - (c.maskChanges ? 1 : 0);
    if (valueCount > 0) {
        EXPECT_LT(changed[valueCount - 1] - changed.front(), c.valueBytes);
    }
    if (!changed.empty()) {
        EXPECT_LT(changed.back() - changed.front(), 4096u) << "bytes changed on more than one page";
    }
    // The engine reads the new value back, and every other value as before.
    EXPECT_EQ(dumpTable(*openImage(open.file->bytes()), "cards"), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Change, ::testing::Values(
    ChangeCase{"LongValueToValue",      1, "ltime", 0x01020304, 4, false},
    ChangeCase{"LongToNegative",        4, "ltime", -1,         4, false},
    ChangeCase{"LongNullToValue",       2, "ltime", 42,         4, true},
    ChangeCase{"IntegerNullToValue",    6, "Mid",   -1234,      2, true},
    ChangeCase{"IntegerValueToNull",    1, "Mid",   std::nullopt, 0, true},
    ChangeCase{"ByteValueToValue",      3, "Small", 0,          1, false},
    ChangeCase{"ByteNullToValue",       5, "Small", 200,        1, true},
    ChangeCase{"ByteNullToNull",        2, "Small", std::nullopt, 0, false},
    ChangeCase{"SameValue",             1, "ltime", 10,         0, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

struct RefusalCase {
    const char* name;
    const char* table;
    std::int64_t id;
    const char* column;
    std::optional<std::int64_t> value;
    OpenMode mode;
    bool writableFile;
    std::string message;
};

class UpdateRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UpdateRefusal, WritesNothing) {
    const RefusalCase& c = GetParam();
    const auto original = smallImage();
    Open open(original, c.mode, c.writableFile);
    try {
        open.set(c.table, c.id, c.column, c.value);
        FAIL() << "written";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(open.file->bytes(), original);
}

const std::string Ltime = "column 'ltime' of table 'cards'";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, UpdateRefusal, ::testing::Values(
    RefusalCase{"ByteTooLarge", "cards", 1, "Small", 256, OpenMode::ReadWrite, true,
                "image.mdb: 256 is out of range for column 'Small' of table 'cards' (Byte: 0 to 255)"},
    RefusalCase{"ByteNegative", "cards", 1, "Small", -1, OpenMode::ReadWrite, true,
                "image.mdb: -1 is out of range for column 'Small' of table 'cards' (Byte: 0 to 255)"},
    RefusalCase{"IntegerTooSmall", "cards", 1, "Mid", -32769, OpenMode::ReadWrite, true,
                "image.mdb: -32769 is out of range for column 'Mid' of table 'cards' (Integer: -32768 to 32767)"},
    RefusalCase{"LongTooLarge", "cards", 1, "ltime", 2147483648LL, OpenMode::ReadWrite, true,
                "image.mdb: 2147483648 is out of range for " + Ltime + " (Long: -2147483648 to 2147483647)"},
    RefusalCase{"TextColumn", "cards", 1, "Word", 1, OpenMode::ReadWrite, true,
                "image.mdb: column 'Word' of table 'cards' is Text; only Byte, Integer and Long columns can be changed in place"},
    RefusalCase{"AutoNumber", "cards", 1, "ID", 9, OpenMode::ReadWrite, true,
                "image.mdb: column 'ID' of table 'cards' is an auto-number; it cannot be changed"},
    RefusalCase{"OpenedReadOnly", "cards", 1, "ltime", 5, OpenMode::ReadOnly, true,
                "image.mdb: the database is open read-only; " + Ltime + " cannot be changed"},
    RefusalCase{"ReadOnlyFile", "cards", 1, "ltime", 5, OpenMode::ReadWrite, false,
                "image.mdb: the file is read-only; " + Ltime + " cannot be changed"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

// Row 1's place holds another key, and no row holds the key (a key that another row holds is found
// through the primary key: MovedRowTest.cpp).
TEST(Update, RefusesARowThatNoLongerHoldsItsKey) {
    const auto original = smallImage();
    Open open(original);
    const Table& cards = open.database->table("cards");
    const RowLocation first = open.find("cards", 1);
    try {
        open.database->setInteger(cards, first, 0, Value::ofInteger(9), cards.columnIndex("ltime"), 5);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "image.mdb: the row at page " + std::to_string(first.page) + " row " + std::to_string(first.slot) +
                      " of table 'cards' no longer holds ID 9 (the file was changed by another program); nothing was "
                      "written");
    }
    EXPECT_EQ(open.file->bytes(), original);
}

TEST(Update, RefusesARowDeletedOrMovedByAnotherProgram) {
    const auto original = smallImage();
    Open open(original);
    const Table& cards = open.database->table("cards");
    const RowLocation where = open.find("cards", 3);
    // Another program deletes the row: its directory entry gets both skip flags.
    const std::size_t entry = where.page * 4096u + 14u + 2u * where.slot;
    std::vector<std::uint8_t> deleted = original;
    deleted[entry + 1] |= 0xC0;
    open.file->write(entry + 1, std::span<const std::uint8_t>(&deleted[entry + 1], 1));
    const std::string gone = "image.mdb: the row at page " + std::to_string(where.page) + " row " +
                             std::to_string(where.slot) +
                             " of table 'cards' is no longer there (the file was changed by another program); nothing "
                             "was written";
    try {
        open.database->setInteger(cards, where, 0, Value::ofInteger(3), cards.columnIndex("ltime"), 5);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), gone);
    }
    EXPECT_EQ(open.file->bytes(), deleted);
    // A location on a page the table does not own (the catalog's) is refused the same way.
    try {
        open.database->setInteger(cards, RowLocation{2, 0}, 0, Value::ofInteger(3), cards.columnIndex("ltime"), 5);
        FAIL();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("is no longer there"), std::string::npos);
    }
    EXPECT_EQ(open.file->bytes(), deleted);
}

// A change is one write of the bytes it changes, value and null-mask bit together: a failing write
// leaves the row as it was.
TEST(Update, AFailedWriteLeavesTheRowAsItWas) {
    const auto original = smallImage();
    auto memory = std::make_unique<MemoryFile>(original);
    MemoryFile* image = memory.get();
    auto database =
        Database::open(std::make_unique<FaultyFile>(std::move(memory), 0, 1), "image.mdb", OpenMode::ReadWrite);
    const Table& cards = database->table("cards");
    RowLocation where;
    for (auto cursor = database->scan(cards); cursor.next();) {
        if (cursor.value(0) == Value::ofInteger(2)) {
            where = cursor.location();
        }
    }
    EXPECT_THROW(database->setInteger(cards, where, 0, Value::ofInteger(2), cards.columnIndex("ltime"), 42), Error);
    EXPECT_EQ(image->bytes(), original);
}

// Many changes at once: the rows of one page take one write, and a change that fails its checks
// keeps the changes before it and drops those after it.
TEST(Update, ManyChangesWriteEachPageOnceAndStopAtTheFirstRefusal) {
    const auto original = smallImage();
    auto counting = std::make_unique<FaultyFile>(std::make_unique<MemoryFile>(original), 0, 0);
    FaultyFile* probe = counting.get();
    auto database = Database::open(std::move(counting), "image.mdb", OpenMode::ReadWrite);
    const Table& cards = database->table("cards");
    std::vector<RowLocation> rows;
    for (auto cursor = database->scan(cards); cursor.next();) {
        rows.push_back(cursor.location());
    }
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_EQ(rows.front().page, rows.back().page);
    const std::size_t ltime = cards.columnIndex("ltime");
    const auto change = [&](std::size_t row, std::int64_t id, std::int64_t value) {
        return Database::IntegerChange{rows[row], Value::ofInteger(id), std::nullopt, value};
    };

    database->setIntegers(cards, 0, ltime, std::vector{change(0, 1, 101), change(1, 2, 102), change(5, 6, 106)});
    EXPECT_EQ(probe->writes(), 1u);
    auto now = dumpTable(*database, "cards");
    EXPECT_EQ(now[0][ltime], "101");
    EXPECT_EQ(now[1][ltime], "102"); // was null
    EXPECT_EQ(now[5][ltime], "106");

    // Row 4 holds ID 4, not 40: rows 1 and 3 are written, rows 4 and 5 are not.
    try {
        database->setIntegers(cards, 0, ltime,
                              std::vector{change(0, 1, 1), change(2, 3, 3), change(3, 40, 4), change(4, 5, 5)});
        FAIL();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("no longer holds ID 40"), std::string::npos) << error.what();
    }
    now = dumpTable(*database, "cards");
    EXPECT_EQ(now[0][ltime], "1");
    EXPECT_EQ(now[2][ltime], "3");
    EXPECT_EQ(now[3][ltime], "2147483647");
    EXPECT_EQ(now[4][ltime], "0");
}

// The compact form of a batch: its flags say which value is checked (a null one too) and when the new
// value is null; a change whose row holds another value stops the batch there, as in the other forms.
TEST(Update, CompactChangesCheckTheirFlagsAndStopAtTheFirstRefusal) {
    using Compact = Database::CompactIntegerChange;
    Open open(smallImage());
    const Table& cards = open.database->table("cards");
    const std::size_t ltime = cards.columnIndex("ltime");
    const auto before = dumpTable(*open.database, "cards");
    ASSERT_EQ(before[1][ltime], "<null>"); // row 1 has no ltime
    std::vector<RowLocation> rows;
    for (auto cursor = open.database->scan(cards); cursor.next();) {
        rows.push_back(cursor.location());
    }
    const auto change = [&](std::size_t row, std::int32_t id, std::uint8_t flags, std::int32_t expected,
                            std::int32_t value) {
        return Compact{rows[row].page, rows[row].slot, flags, id, expected, value};
    };
    const auto held = static_cast<std::int32_t>(std::stol(before[0][ltime]));
    open.database->setIntegers(cards, 0, ltime,
                               std::vector{change(0, 1, Compact::CheckExpected, held, 7),
                                           change(1, 2, Compact::CheckExpected | Compact::ExpectNull, 0, 8),
                                           change(2, 3, Compact::SetNull, 0, 0)});
    auto now = dumpTable(*open.database, "cards");
    EXPECT_EQ(now[0][ltime], "7");
    EXPECT_EQ(now[1][ltime], "8");
    EXPECT_EQ(now[2][ltime], "<null>");

    // Row 1 holds 8 now, not null: row 0 is written, rows 1 and 3 are not.
    EXPECT_THROW(
        open.database->setIntegers(cards, 0, ltime,
                                   std::vector{change(0, 1, 0, 0, 70),
                                               change(1, 2, Compact::CheckExpected | Compact::ExpectNull, 0, 80),
                                               change(3, 4, 0, 0, 90)}),
        Error);
    now = dumpTable(*open.database, "cards");
    EXPECT_EQ(now[0][ltime], "70");
    EXPECT_EQ(now[1][ltime], "8");
    EXPECT_EQ(now[3][ltime], before[3][ltime]);
}

TEST(Update, RefusesARowWhoseValueIsNotTheExpectedOne) {
    const auto original = smallImage();
    Open open(original);
    const Table& cards = open.database->table("cards");
    const RowLocation first = open.find("cards", 1);
    const std::size_t ltime = cards.columnIndex("ltime");
    try {
        // Row 1 holds ltime 10; whoever expects 11 read it before another program's write.
        open.database->setIntegers(
            cards, 0, ltime,
            std::vector<Database::IntegerChange>{{first, Value::ofInteger(1), std::optional<std::int64_t>(11), 5}});
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "image.mdb: the row at page " + std::to_string(first.page) + " row " + std::to_string(first.slot) +
                      " of table 'cards' no longer holds ltime 11 (the file was changed by another program); nothing "
                      "was written");
    }
    EXPECT_EQ(open.file->bytes(), original);
    open.database->setIntegers(
        cards, 0, ltime,
        std::vector<Database::IntegerChange>{{first, Value::ofInteger(1), std::optional<std::int64_t>(10), 5}});
    EXPECT_EQ(dumpTable(*open.database, "cards")[0][ltime], "5");
}

TEST(Update, AFailedReReadWritesNothing) {
    const auto original = smallImage();
    auto counting = std::make_unique<FaultyFile>(std::make_unique<MemoryFile>(original), 0, 0);
    FaultyFile* probe = counting.get();
    auto database = Database::open(std::move(counting), "image.mdb", OpenMode::ReadWrite);
    const Table& cards = database->table("cards");
    auto cursor = database->scan(cards);
    ASSERT_TRUE(cursor.next());
    const RowLocation where = cursor.location();
    const std::size_t readsSoFar = probe->reads();

    auto memory = std::make_unique<MemoryFile>(original);
    MemoryFile* image = memory.get();
    auto failing = Database::open(std::make_unique<FaultyFile>(std::move(memory), readsSoFar + 1, 0), "image.mdb",
                                  OpenMode::ReadWrite);
    const Table& again = failing->table("cards");
    auto scan = failing->scan(again);
    ASSERT_TRUE(scan.next());
    try {
        failing->setInteger(again, where, 0, Value::ofInteger(1), again.columnIndex("ltime"), 5);
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "injected read failure");
    }
    EXPECT_EQ(image->bytes(), original);
}

TEST(Update, RealFileIsChangedAtOnceAndOthersSeeIt) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("update.mdb");
    writeBytes(path, smallImage());
    {
        const auto writer = Database::open(path, OpenMode::ReadWrite);
        ASSERT_TRUE(writer->writable());
        const Table& cards = writer->table("cards");
        RowLocation where;
        for (auto cursor = writer->scan(cards); cursor.next();) {
            if (cursor.value(0) == Value::ofInteger(4)) {
                where = cursor.location();
            }
        }
        writer->setInteger(cards, where, 0, Value::ofInteger(4), cards.columnIndex("ltime"), -7);
        // Before the flush, another reader of the file already sees the new value.
        const auto reader = Database::open(path, OpenMode::ReadOnly);
        EXPECT_EQ(dumpTable(*reader, "cards")[3][2], "-7");
        writer->flush();
    }
    if (::geteuid() != 0) { // root writes through any permission bits
        ::chmod(path.c_str(), 0444);
        const auto readOnly = Database::open(path, OpenMode::ReadWrite);
        EXPECT_FALSE(readOnly->writable());
        const Table& cards = readOnly->table("cards");
        auto cursor = readOnly->scan(cards);
        ASSERT_TRUE(cursor.next());
        EXPECT_THROW(readOnly->setInteger(cards, cursor.location(), 0, Value::ofInteger(1), 2, 1), Error);
    }
}

} // namespace
} // namespace varzelun::jet
