// Reading rows: every value of the small database built in code, values and kinds through the
// cursor, and the features that only the reference files show (deleted rows, overflow rows,
// deleted columns, multi-page definitions, reference usage maps).
#include "JetTestSupport.h"

#include "jet/File.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::jet {
namespace {

using namespace testing;

TEST(Read, EveryValueOfTheSmallDatabase) {
    const auto database = openImage(smallImage());
    const auto rows = dumpTable(*database, "cards");
    const auto notes = smallImageNotes();
    // clang-format off
    const std::vector<std::vector<std::string>> expected = {
        {"1", "alpha",   "10",          "1",      "-5",     *notes[0]},
        {"2", "βeta 🙂", "<null>",      "<null>", "<null>", "<null>"},
        {"3", "",        "-2147483648", "255",    "32767",  *notes[2]},
        {"4", "delta",   "2147483647",  "0",      "-32768", *notes[3]},
        {"5", "epsilon", "0",           "<null>", "7",      *notes[4]},
        {"6", "کتاب",    "3",           "9",      "<null>", *notes[5]},
    };
    // clang-format on
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], expected[i]) << "row " << i;
    }
}

TEST(Read, CursorGivesKindsLocationsAndChecksItsArguments) {
    const auto database = openImage(smallImage());
    const Table& cards = database->table("cards");
    auto cursor = database->scan(cards);
    EXPECT_THROW(cursor.value(0), Error); // before the first row
    std::set<std::pair<std::uint32_t, std::uint16_t>> places;
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.value(0), Value::ofInteger(1));
    EXPECT_EQ(cursor.value(1), Value::ofText("alpha"));
    EXPECT_EQ(cursor.value(5), Value::ofText("short"));
    EXPECT_THROW(cursor.value(6), Error);
    places.insert({cursor.location().page, cursor.location().slot});
    ASSERT_TRUE(cursor.next());
    EXPECT_TRUE(cursor.isNull(2));
    EXPECT_TRUE(cursor.value(2).isNull());
    EXPECT_EQ(cursor.displayText(2), "");
    places.insert({cursor.location().page, cursor.location().slot});
    while (cursor.next()) {
        places.insert({cursor.location().page, cursor.location().slot});
    }
    EXPECT_EQ(places.size(), 6u);
    EXPECT_FALSE(cursor.next());
}

// The reference files, one feature each.
class SharedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (sharedDir().empty()) {
            GTEST_SKIP() << "the shared fixtures are not present (VARZELUN_SHARED_DIR)";
        }
    }
    static std::unique_ptr<Database> open(const std::string& relative) {
        return Database::open(sharedDir() + "/" + relative, OpenMode::ReadOnly);
    }
};

TEST_F(SharedFiles, DeletedRowsAreSkipped) {
    const auto database = open("fixtures/deck-deleted-rows.mdb");
    const auto rows = dumpTable(*database, "book");
    EXPECT_EQ(rows.size(), 134u);
    EXPECT_EQ(dumpTable(*database, "payam").size(), 6u);
}

TEST_F(SharedFiles, OverflowRowsAreFollowedInPlace) {
    const auto database = open("corpus/overflowTestV2000.mdb");
    const auto rows = dumpTable(*database, "Table1");
    ASSERT_EQ(rows.size(), 7u);
    // Rows 3 and 5 were moved to another page; a scan still finds them at their original place.
    EXPECT_EQ(rows[2][1], "row3col3");
    EXPECT_EQ(rows[2][7], "row3col9");
    EXPECT_EQ(rows[4][1], "row5col2");
}

TEST_F(SharedFiles, DeletedColumnsKeepTheOthersReadable) {
    const auto database = open("corpus/delColTestV2000.mdb");
    const Table& table = database->table("Table1");
    EXPECT_LT(table.columns.size(), table.maxColumns);
    EXPECT_EQ(dumpTable(*database, "Table1").size(), 2u);
}

TEST_F(SharedFiles, MemoValuesOfEveryStorageKind) {
    const auto database = open("fixtures/deck-memo.mdb");
    const Table& book = database->table("book");
    std::size_t longest = 0;
    std::size_t nulls = 0;
    for (auto cursor = database->scan(book); cursor.next();) {
        for (const char* column : {"meaning", "synonym", "difinition", "antonym"}) {
            const auto index = book.columnIndex(column);
            nulls += cursor.isNull(index) ? 1u : 0u;
            longest = std::max(longest, cursor.displayText(index).size());
        }
    }
    EXPECT_EQ(longest, 12000u); // the 12,000-character English memo, chained over pages
    EXPECT_GE(nulls, 4u);
}

// Parts over consecutive pages, one after the other, give exactly the rows of one scan.
TEST_F(SharedFiles, ScanInPartsGivesTheRowsOfOneScan) {
    const auto database = open("fixtures/deck-large-10k.mdb");
    const Table& book = database->table("book");
    std::vector<RowLocation> whole;
    for (auto cursor = database->scan(book); cursor.next();) {
        whole.push_back(cursor.location());
    }
    for (std::size_t parts : {1u, 2u, 7u, 100000u}) {
        std::vector<RowLocation> joined;
        auto cursors = database->scanInParts(book, parts);
        EXPECT_LE(cursors.size(), parts);
        for (auto& cursor : cursors) {
            while (cursor.next()) {
                joined.push_back(cursor.location());
            }
        }
        EXPECT_EQ(joined, whole) << parts << " parts";
    }
    EXPECT_EQ(database->scanInParts(book, 4, 1000000).size(), 1u);
}

// A cursor that keeps its pages reads each row again, in any order, as the scan read it: moved rows,
// memo values and all. It refuses a row it has not passed, and a plain scan refuses every row.
TEST_F(SharedFiles, KeptPagesGiveBackEveryRowPassed) {
    for (const auto& [file, tableName] :
         {std::pair{"corpus/overflowTestV2000.mdb", "Table1"}, std::pair{"fixtures/deck-memo.mdb", "book"},
          std::pair{"fixtures/deck-large-10k.mdb", "book"}}) {
        SCOPED_TRACE(file);
        const auto database = open(file);
        const Table& table = database->table(tableName);
        const auto rowOf = [&](const TableCursor& cursor) {
            std::vector<std::string> row{std::to_string(cursor.location().page) + ":" +
                                         std::to_string(cursor.location().slot)};
            for (std::size_t column = 0; column < table.columns.size(); ++column) {
                row.push_back(cursor.isNull(column) ? "<null>" : cursor.displayText(column));
            }
            return row;
        };
        std::vector<std::vector<std::string>> scanned;
        for (auto cursor = database->scan(table); cursor.next();) {
            scanned.push_back(rowOf(cursor));
        }
        auto kept = database->scanKeepingPages(table);
        while (kept.next()) {
        }
        ASSERT_EQ(kept.passed(), scanned.size());
        for (std::size_t row = scanned.size(); row-- > 0;) {
            kept.prefetch(row, row / 2);
            kept.revisit(row);
            EXPECT_EQ(rowOf(kept), scanned[row]) << "row " << row;
        }
        EXPECT_THROW(kept.revisit(scanned.size()), Error);
        auto plain = database->scan(table);
        ASSERT_TRUE(plain.next());
        EXPECT_THROW(plain.revisit(0), Error);
    }
}

// A file whose reads fail from one offset on, and that may be read from two threads at once: the
// kept pages of a large table are then read ahead on a helper thread.
class FailingFromFile : public MemoryFile {
public:
    FailingFromFile(std::vector<std::uint8_t> bytes, std::uint64_t failFrom)
        : MemoryFile(std::move(bytes), false), m_failFrom(failFrom) {}
    void read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset + out.size() > m_failFrom) {
            throw Error("cannot read the file: input/output error");
        }
        MemoryFile::read(offset, out);
    }

private:
    std::uint64_t m_failFrom;
};

// A read failing under the helper thread stops the scan where the plain scan stops, with its error.
TEST_F(SharedFiles, KeptPagesReadAheadFailAsTheScanDoes) {
    const std::string path = sharedDir() + "/fixtures/deck-large-10k.mdb";
    const std::vector<std::uint8_t> bytes = readBytes(path);
    const auto database = Database::open(std::make_unique<FailingFromFile>(bytes, bytes.size() * 3 / 5),
                                         "deck-large-10k.mdb", OpenMode::ReadOnly);
    const Table& book = database->table("book");
    const auto scanned = [&](TableCursor cursor) {
        std::vector<std::string> rows;
        try {
            while (cursor.next()) {
                rows.push_back(cursor.displayText(1));
            }
        } catch (const Error& error) {
            rows.push_back(std::string("error: ") + error.what());
        }
        return rows;
    };
    const std::vector<std::string> plain = scanned(database->scan(book));
    ASSERT_GT(plain.size(), 1000u);
    EXPECT_EQ(plain.back(), "error: cannot read the file: input/output error");
    EXPECT_EQ(scanned(database->scanKeepingPages(book)), plain);
    // A cursor dropped before its pages are read stops its reader.
    auto dropped = database->scanKeepingPages(book);
    ASSERT_TRUE(dropped.next());
}

TEST_F(SharedFiles, LargeTableScansEveryRow) {
    const auto database = open("fixtures/deck-large-10k.mdb");
    const Table& book = database->table("book");
    std::size_t rows = 0;
    std::set<std::int64_t> ids;
    for (auto cursor = database->scan(book); cursor.next(); ++rows) {
        ids.insert(cursor.value(0).integer);
    }
    EXPECT_EQ(rows, 10000u);
    EXPECT_EQ(ids.size(), 10000u);
}

} // namespace
} // namespace varzelun::jet
