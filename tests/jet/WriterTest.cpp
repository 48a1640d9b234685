// The Jet 4 writer, checked from the outside: every file is read back by mdbtools (an independent
// reader) and by our own engine, value for value; index trees are walked page by page; saving never
// leaves a partial file under the target's name.
#include "jet/Writer.h"
#include "Format.h"
#include "NewFilePages.h"
#include "jet/Database.h"
#include "jet/File.h"
#include "jet/IndexKey.h"
#include "support/Csv.h"
#include "support/DeckBuilder.h"
#include "support/Process.h"
#include "support/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <tuple>

namespace varzelun::jet {
namespace {

using testsupport::haveMdbtools;
using testsupport::repeat;
using testsupport::runCommand;
using testsupport::TempDir;

// Records of mdb-export's CSV, with an empty field for a null.
std::vector<std::vector<std::string>> parseMdbExport(const std::string& text) {
    // Nulls and empty texts both come out as "", so a comparison through this function cannot tell
    // them apart; OwnReaderReadsEveryValueAsWritten is where the two are kept distinct.
    std::vector<std::vector<std::string>> records;
    for (const auto& record : testsupport::parseCsv(text)) {
        auto& fields = records.emplace_back();
        for (const auto& field : record) {
            fields.push_back(field.value_or(std::string()));
        }
    }
    return records;
}

// mdbtools prints each character outside the Basic Multilingual Plane as "??".
std::string asMdbtoolsShows(const std::string& utf8) {
    std::string shown;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xF0) {
            shown += "??";
            i += 4;
        } else {
            shown.push_back(utf8[i++]);
        }
    }
    return shown;
}

const std::string Persian = "ب"; // 1 UTF-16 unit, 2 bytes stored
const std::string Emoji = "😀";   // 2 UTF-16 units
const std::string Latin1 = "é";  // stored compressed (1 byte)

// Rows that reach every storage path: integers at their limits, empty and null values, text
// compressed and not, memo values inline (<= 64 bytes), in one long-value row (<= 4076 bytes) and
// chained, Persian text, text outside the BMP, line breaks, quotes and commas.
struct Row {
    // Shown through SCOPED_TRACE when a value of this row differs, since the row number alone says
    // little about the storage path at fault.
    std::string label;
    std::vector<Cell> cells; // B, I, L, T, M (ID is the AutoNumber)
};

// Both readers' tests call this again to get the expected values, so it must return the same rows
// in the same order each time. The place in the list also fixes the ID: row r carries AutoNumber r
// + 1.
std::vector<Row> everyKindOfRow() {
    // The sizes in the labels are stored bytes, not characters. 62 ASCII characters make 64 bytes,
    // two more than the text, and 63 make 65, which no longer fits inline. Persian letters take 2
    // bytes each, so 2038 of them fill 4076 bytes exactly and 2039 need 4078 and a chain. Keep the
    // counts when editing: each pair sits on both sides of a limit.
    return {
        {"nulls", {Cell{}, Cell{}, Cell{}, Cell{}, Cell{}}},
        {"empty texts", {Cell{0}, Cell{0}, Cell{0}, Cell{""}, Cell{""}}},
        {"lowest integers", {Cell{0}, Cell{-32768}, Cell{std::int64_t{-2147483647} - 1}, Cell{"ab"}, Cell{"x"}}},
        {"highest integers", {Cell{255}, Cell{32767}, Cell{2147483647}, Cell{"abc"}, Cell{"xyz"}}},
        {"255 characters, inline memo of 64 bytes",
         {Cell{1}, Cell{1}, Cell{1}, Cell{repeat("a", 255)}, Cell{repeat("m", 62)}}},
        {"memo of 65 bytes in one row", {Cell{2}, Cell{2}, Cell{2}, Cell{repeat(Persian, 255)}, Cell{repeat("m", 63)}}},
        {"memo of 4076 bytes in one row", {Cell{3}, Cell{3}, Cell{3}, Cell{"café naïve"}, Cell{repeat(Persian, 2038)}}},
        {"memo of 4078 bytes chained", {Cell{4}, Cell{4}, Cell{4}, Cell{Emoji + " 𝔉 x"}, Cell{repeat(Persian, 2039)}}},
        {"compressed memo of 1024 characters",
         {Cell{5}, Cell{5}, Cell{5}, Cell{"line\r\nbreak"}, Cell{repeat(Latin1, 1024)}}},
        {"uncompressed memo of 1025 characters",
         {Cell{6}, Cell{6}, Cell{6}, Cell{"\"quoted\", with commas"}, Cell{repeat(Latin1, 1025)}}},
        {"memo of 10,000 characters with emoji",
         {Cell{7}, Cell{7}, Cell{7}, Cell{"معنی كلمه"}, Cell{repeat(Persian + "ي", 4990) + repeat(Emoji, 10)}}},
        {"memo of 10,000 ASCII characters", {Cell{8}, Cell{8}, Cell{8}, Cell{"ok"}, Cell{repeat("0123456789", 1000)}}},
    };
}

// ID comes first, so cell c of a Row belongs to column c + 1 here; the tests rely on that shift.
// In the index plan the two flags are primary key, then unique.
TablePlan valuesTable() {
    return {"values",
            {{"ID", ColumnType::Long, 0, true},
             {"B", ColumnType::Byte},
             {"I", ColumnType::Integer},
             {"L", ColumnType::Long},
             {"T", ColumnType::Text, 255},
             {"M", ColumnType::Memo}},
            {{"PrimaryKey", "ID", true, true}}};
}

// Gives "" for a null as well as for an empty text, which matches what parseMdbExport makes of
// them. Integers are printed in plain decimal, as mdb-export prints them.
std::string cellText(const Cell& cell) {
    if (const auto* integer = std::get_if<std::int64_t>(&cell.value)) {
        return std::to_string(*integer);
    }
    if (const auto* text = std::get_if<std::string>(&cell.value)) {
        return *text;
    }
    return "";
}

class WriterTest : public ::testing::Test {
protected:
    // Writes everyKindOfRow into a new file and returns its path. KeepExisting refuses a file that
    // is already there, so a test can call this only once per directory.
    std::string writeValues() {
        DatabaseWriter writer;
        const auto table = writer.addTable(valuesTable());
        for (const auto& row : everyKindOfRow()) {
            // The leading null stands for ID: the writer then numbers the rows itself, 1, 2, 3 and
            // so on, which the readers' tests check against the row's place.
            std::vector<Cell> cells = {Cell{}};
            cells.insert(cells.end(), row.cells.begin(), row.cells.end());
            writer.addRow(table, std::move(cells));
        }
        const auto path = m_dir.file("values.mdb");
        writer.save(path, SaveMode::KeepExisting);
        return path;
    }

    // A member of the fixture, which GoogleTest builds anew for each test, so files of one test do
    // not meet those of another.
    TempDir m_dir;
};

TEST_F(WriterTest, MdbtoolsReadsEveryValueAsWritten) {
    if (!haveMdbtools()) {
        GTEST_SKIP() << "mdbtools (mdb-export) cannot be run from here";
    }
    const auto path = writeValues();
    EXPECT_EQ(runCommand({"mdb-ver", path}).output, "JET4\n");
    EXPECT_EQ(runCommand({"mdb-tables", "-1", path}).output, "values\n");
    // With -S the system tables are listed too, ahead of the user's table.
    EXPECT_EQ(runCommand({"mdb-tables", "-S", "-1", path}).output,
              "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\nvalues\n");
    const auto schema = runCommand({"mdb-schema", path}).output;
    // Text (255) counts characters here, while our own reader reports the same column's size as
    // 510 bytes.
    EXPECT_NE(schema.find("[ID]\t\t\tLong Integer, \n\t[B]\t\t\tByte, \n\t[I]\t\t\tInteger, \n\t[L]\t\t\tLong "
                          "Integer, \n\t[T]\t\t\tText (255), \n\t[M]\t\t\tMemo/Hyperlink (255)"),
              std::string::npos)
        << schema;

    const auto exported = runCommand({"mdb-export", path, "values"});
    ASSERT_EQ(exported.status, 0) << exported.output;
    const auto records = parseMdbExport(exported.output);
    const auto rows = everyKindOfRow();
    // One record more than the rows, for the header line. Being an ASSERT, it also guards the
    // indexing of records below.
    ASSERT_EQ(records.size(), rows.size() + 1);
    EXPECT_EQ(records[0], (std::vector<std::string>{"ID", "B", "I", "L", "T", "M"}));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].label);
        const auto& record = records[r + 1];
        ASSERT_EQ(record.size(), 6u);
        EXPECT_EQ(record[0], std::to_string(r + 1));
        for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
            const auto expected = asMdbtoolsShows(cellText(rows[r].cells[c]));
            // The lengths are compared first and the texts only through EXPECT_TRUE, so a
            // difference in a memo of 10,000 characters reports two numbers and a column name
            // instead of printing both texts.
            EXPECT_EQ(record[c + 1].size(), expected.size()) << "column " << records[0][c + 1];
            EXPECT_TRUE(record[c + 1] == expected) << "column " << records[0][c + 1];
        }
    }
}

TEST_F(WriterTest, OwnReaderReadsEveryValueAsWritten) {
    const auto path = writeValues();
    const auto database = Database::open(path, OpenMode::ReadOnly);
    // The reader's list leaves out the system tables, which the file holds as well.
    EXPECT_EQ(database->tableNames(), std::vector<std::string>{"values"});
    const Table& table = database->table("values");
    ASSERT_EQ(table.columns.size(), 6u);
    EXPECT_TRUE(table.columns[0].autoNumber);
    EXPECT_EQ(table.columns[4].type, ColumnType::Text);
    // The size is in bytes: 255 characters at 2 bytes each are 510.
    EXPECT_EQ(table.columns[4].size, 510);
    EXPECT_EQ(table.columns[5].type, ColumnType::Memo);
    ASSERT_EQ(table.indexes.size(), 1u);
    EXPECT_TRUE(table.indexes[0].primaryKey);
    EXPECT_EQ(table.indexes[0].columns, std::vector<std::string>{"ID"});

    const auto rows = everyKindOfRow();
    std::size_t r = 0;
    for (auto cursor = database->scan(table); cursor.next(); ++r) {
        // Stops the test before rows[r] is read past its end if the scan yields more rows than
        // were written; the check after the loop catches a scan that yields fewer.
        ASSERT_LT(r, rows.size());
        SCOPED_TRACE(rows[r].label);
        EXPECT_EQ(cursor.value(0), Value::ofInteger(static_cast<std::int64_t>(r + 1)));
        for (std::size_t c = 0; c < rows[r].cells.size(); ++c) {
            const auto& cell = rows[r].cells[c];
            // The cell's own kind decides the check, so a null must come back as a null and an
            // empty text as a text of no characters. The comparison with mdb-export's CSV cannot
            // see this difference.
            if (cell.isNull()) {
                EXPECT_TRUE(cursor.isNull(c + 1)) << "column " << table.columns[c + 1].name;
            } else if (std::holds_alternative<std::int64_t>(cell.value)) {
                EXPECT_EQ(cursor.value(c + 1), Value::ofInteger(std::get<std::int64_t>(cell.value)));
            } else {
                EXPECT_TRUE(cursor.value(c + 1) == Value::ofText(std::get<std::string>(cell.value)))
                    << "column " << table.columns[c + 1].name;
            }
        }
    }
    EXPECT_EQ(r, rows.size());
}

// Enough rows for hundreds of data pages and an index with an intermediate level; both readers see
// every row once, in order.
TEST_F(WriterTest, RowsSpreadOverManyPages) {
    constexpr std::int64_t Rows = 30000;
    DatabaseWriter writer;
    const auto table = writer.addTable(valuesTable());
    for (std::int64_t i = 1; i <= Rows; ++i) {
        writer.addRow(table,
                      {Cell{}, Cell{i % 256}, Cell{-i % 32768}, Cell{i * 1000}, Cell{"word " + std::to_string(i)},
                       Cell{i % 100 == 0 ? repeat(Persian, 3000) : "memo " + std::to_string(i)}});
    }
    const auto path = m_dir.file("many.mdb");
    writer.save(path, SaveMode::KeepExisting);

    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Table& values = database->table("values");
    std::int64_t expected = 0;
    for (auto cursor = database->scan(values); cursor.next();) {
        ++expected;
        // ASSERT rather than EXPECT: one lost or repeated row would shift all that follow, and up
        // to 30,000 failures would be reported instead of the first.
        ASSERT_EQ(cursor.displayText(0), std::to_string(expected));
        ASSERT_EQ(cursor.displayText(3), std::to_string(expected * 1000));
        ASSERT_EQ(cursor.displayText(4), "word " + std::to_string(expected));
    }
    EXPECT_EQ(expected, Rows);

    if (haveMdbtools()) {
        EXPECT_EQ(runCommand({"mdb-count", path, "values"}).output, std::to_string(Rows) + "\n");
        const auto records = parseMdbExport(runCommand({"mdb-export", path, "values"}).output);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(Rows) + 1);
        // The header is record 0, so record 100 is the row with ID 100, the first with a long
        // memo; field 5 is M.
        EXPECT_EQ(records[100][5], repeat(Persian, 3000));
        EXPECT_EQ(records[Rows][4], "word " + std::to_string(Rows));
    }
}

// One leaf entry as a walk finds it.
struct WalkedEntry {
    // The bytes of the key alone; the four bytes that follow it in the entry, naming the row, are
    // split off into page and row.
    std::string key;
    std::uint32_t page = 0;
    // The row's slot within its page, comparable to RowLocation::slot.
    std::uint8_t row = 0;
};

// Walks an index tree from its root: every level's pages are linked left to right, each parent entry
// names its child's last entry, and the leaves hold all entries in order.
std::vector<WalkedEntry> walkIndex(const std::vector<std::uint8_t>& image, std::uint32_t root, int& levels) {
    // Takes the whole file as bytes and reads the pages without the engine, so a mistake shared by
    // the engine's writer and reader can still show. The number of levels, 1 for a root that is
    // itself a leaf, is returned through the last parameter.
    const auto page = [&](std::uint32_t number) { return image.data() + number * writer::PageSize; };
    const auto u16 = [](const std::uint8_t* at) { return static_cast<std::size_t>(at[0] | (at[1] << 8)); };
    // The top byte is widened to unsigned before its shift; as an int, a byte of 0x80 or more
    // would be shifted into the sign bit.
    const auto u32 = [](const std::uint8_t* at) {
        return static_cast<std::uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16)) | (std::uint32_t{at[3]} << 24);
    };
    // Entries of one page, prefix restored.
    const auto entries = [&](std::uint32_t number) {
        // The bitmap starts at 0x1B and its 453 bytes end at 0x1E0, where the entries begin. A set
        // bit n means that an entry ends n bytes into the entry area. With entries of 9 bytes and
        // a shared prefix of 3, the first ends at bit 9 and the second, stored as 6 bytes, at bit
        // 15.
        const auto* p = page(number);
        const auto prefix = u16(p + 0x18);
        std::vector<std::vector<std::uint8_t>> result;
        std::size_t start = 0;
        for (std::size_t bit = 1; bit < 453 * 8; ++bit) {
            if ((p[0x1B + bit / 8] >> (bit % 8) & 1) == 0) {
                continue;
            }
            std::vector<std::uint8_t> entry;
            // The first entry is stored whole and lends its first bytes to the others, which are
            // stored without them. An empty page has no set bit, so front() is not reached there.
            if (!result.empty()) {
                entry.assign(result.front().begin(), result.front().begin() + static_cast<long>(prefix));
            }
            entry.insert(entry.end(), p + 0x1E0 + start, p + 0x1E0 + bit);
            result.push_back(std::move(entry));
            start = bit;
        }
        // After the loop start is the end of the last entry, so this ties the page's free-space
        // field to its bitmap; an empty page must show 4096 - 480 = 3616. It is an EXPECT because
        // GoogleTest's ASSERT macros work only in functions that return void.
        EXPECT_EQ(u16(p + 2), 4096 - 0x1E0 - start) << "free space of page " << number;
        return result;
    };
    levels = 1;
    std::vector<std::uint32_t> level = {root};
    // Type 0x03 is a page of child pointers and 0x04 a leaf. The first page's type decides for the
    // whole level, since all leaves must lie at the same depth; the leaf loop below checks each
    // page's type again.
    while (page(level.front())[0] == 0x03) {
        ++levels;
        std::vector<std::uint32_t> children;
        for (const auto parent : level) {
            for (const auto& entry : entries(parent)) {
                // The child's page number is the last four bytes of a parent entry, highest byte
                // first, unlike the low-byte-first numbers in the page header.
                const auto* child = entry.data() + entry.size() - 4;
                children.push_back(
                    static_cast<std::uint32_t>(child[0] << 24 | child[1] << 16 | child[2] << 8 | child[3]));
                // Held by value: entries() returns a temporary, and a reference to its last
                // element would dangle after this statement.
                const auto last = entries(children.back()).back();
                // A leaf's last entry must appear in the parent entry in full, row address
                // included. When the child is itself an intermediate page, its last four bytes
                // name its own child and cannot match the parent's, so they are left out. For a
                // Long key a leaf entry has 9 bytes and an entry above it 9 + 4 = 13, of which 9
                // are compared.
                const auto compared = page(children.back())[0] == 0x03 ? last.size() - 4 : last.size();
                EXPECT_TRUE(std::equal(last.begin(), last.begin() + static_cast<long>(compared), entry.begin()))
                    << "parent entry of page " << children.back();
            }
        }
        // Children were gathered parent by parent, left to right, so the next level is in key
        // order too; the check of the leaf links depends on this.
        level = children;
    }
    std::vector<WalkedEntry> all;
    for (std::size_t i = 0; i < level.size(); ++i) {
        const auto* p = page(level[i]);
        EXPECT_EQ(p[0], 0x04);
        // The previous and next leaf, with 0 at either end of the chain. A root that is the only
        // leaf must therefore have 0 in both.
        EXPECT_EQ(u32(p + 0x0C), i == 0 ? 0 : level[i - 1]);
        EXPECT_EQ(u32(p + 0x10), i + 1 == level.size() ? 0 : level[i + 1]);
        for (const auto& entry : entries(level[i])) {
            const auto n = entry.size();
            // The entry's last four bytes are the row's address: three bytes of page number,
            // highest first, then one byte of slot.
            all.push_back({std::string(entry.begin(), entry.end() - 4),
                           static_cast<std::uint32_t>(entry[n - 4] << 16 | entry[n - 3] << 8 | entry[n - 2]),
                           entry[n - 1]});
        }
    }
    return all;
}

// Rows added through the writer reach the index in bulk: the tree is built from the sorted entries,
// its pages filled one after the other, with as many levels as the entries need.
TEST(WriterIndex, TreesOfOneToThreeLevelsHoldEveryEntryInOrder) {
    // The counts reach each shape of tree. With 0 the root is an empty leaf. 400 entries of 9
    // bytes take 3600 bytes and fit the 3616 of one page even without a shared prefix. 5000 cannot
    // fit one page, where each entry takes at least a byte.
    for (const std::size_t count : {0u, 1u, 400u, 5000u, 200000u}) {
        SCOPED_TRACE(count);
        DatabaseWriter writer;
        const auto table = writer.addTable({"t", {{"Rank", ColumnType::Long}}, {{"RankIndex", "Rank", false, false}}});
        // Descending, so that the index order is not the order of the rows.
        for (std::size_t i = 0; i < count; ++i) {
            writer.addRow(table, {Cell{static_cast<std::int64_t>(count - i)}});
        }
        // The same bytes are used twice, opened by the reader to learn where each row lies and
        // walked directly for the index, so the addresses in both can be compared.
        const auto bytes = writer.image();
        const auto db = Database::open(std::make_unique<MemoryFile>(bytes), "image.mdb", OpenMode::ReadOnly);
        const Table& t = db->table("t");
        std::vector<std::int64_t> ranks;
        std::vector<RowLocation> rows;
        for (auto cursor = db->scan(t); cursor.next();) {
            ranks.push_back(cursor.value(0).integer);
            rows.push_back(cursor.location());
        }
        int levels = 0;
        const auto walked = walkIndex(bytes, t.indexes.at(0).rootPage, levels);
        // Must precede the loop, which indexes walked by i up to count.
        ASSERT_EQ(walked.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Rank count - i is in row i; the index lists ranks 1, 2, ... so entry i is row count - 1 - i.
            const std::size_t row = count - 1 - i;
            // A Long's key is the byte 0x7F and then the value with its sign bit flipped, highest
            // byte first, so that comparing bytes gives numeric order with negatives before
            // positives. Rank 1 becomes 7F 80 00 00 01 and rank 5000 (0x1388) becomes 7F 80 00 13
            // 88.
            const auto key = static_cast<std::uint32_t>(ranks[row]) ^ 0x80000000u;
            const std::string expected{'\x7F', static_cast<char>(key >> 24), static_cast<char>(key >> 16),
                                       static_cast<char>(key >> 8), static_cast<char>(key)};
            ASSERT_EQ(walked[i].key, expected) << i;
            ASSERT_EQ(walked[i].page, rows[row].page) << i;
            ASSERT_EQ(walked[i].row, rows[row].slot) << i;
        }
        // One level for 0, 1 and 400 entries, two for 5000 and three for 200,000. A change in how
        // full the pages are packed can move these limits.
        EXPECT_EQ(levels, count <= 400 ? 1 : count <= 5000 ? 2 : 3);
    }
}

// Thousands of text keys in no order, most alike in their first bytes and some given twice, reach
// the index in key order, then row order: the sort of the kept entries by their first bytes leaves
// the rest to the whole keys.
TEST(WriterIndex, TextKeysAlikeInTheirFirstBytesComeInOrder) {
    DatabaseWriter writer;
    const auto table = writer.addTable({"t", {{"Word", ColumnType::Text, 60}}, {{"WordIndex", "Word", false, false}}});
    std::vector<std::string> words;
    for (std::size_t i = 0; i < 6000; ++i) {
        // 7919 and 3000 share no factor, so i from 0 to 2999 gives each n once, starting 0, 1919,
        // 838, and i + 3000 gives the same n as i. The two rows of a word are thus 3000 rows
        // apart.
        const std::size_t n = (i * 7919) % 3000; // each of 3000 words twice, in no order
        // A third of the words begin with 2 p's and the rest with 20, as in "pp0" and twenty p's
        // followed by "1". The longest has 24 characters, within the column's 60.
        words.push_back(std::string(n % 3 == 0 ? 2 : 20, 'p') + std::to_string(n));
        writer.addRow(table, {Cell{words.back()}});
    }
    const auto bytes = writer.image();
    int levels = 0;
    const auto db = Database::open(std::make_unique<MemoryFile>(bytes), "image.mdb", OpenMode::ReadOnly);
    const auto walked = walkIndex(bytes, db->table("t").indexes.at(0).rootPage, levels);
    ASSERT_EQ(walked.size(), words.size());
    // std::string compares its characters as unsigned bytes, which is the order an index needs for
    // key bytes of 0x80 and above. Page and row decide between the two entries of a repeated word.
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(), [](const WalkedEntry& a, const WalkedEntry& b) {
        return std::tie(a.key, a.page, a.row) < std::tie(b.key, b.page, b.row);
    }));
    std::vector<std::string> keys;
    for (const auto& word : words) {
        // The expected keys are encoded from the words apart from the index and sorted here.
        // Comparing the full lists shows that no entry was lost, doubled or cut short, which
        // sorted order alone would not.
        keys.push_back(generalTextKey(word));
    }
    std::vector<std::string> walkedKeys;
    for (const auto& entry : walked) {
        walkedKeys.push_back(entry.key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(walkedKeys, keys);
}

// A unique index refuses a key again after many rows, whether the key is in its tree (the first
// rows), the greatest there, or among the entries kept for the bulk load.
TEST(WriterIndex, UniqueIndexRefusesAKeyAgainAfterManyRows) {
    // Each value gets a fresh writer, so a refused row cannot affect the next case.
    for (const std::int64_t again : {std::int64_t{7}, std::int64_t{511}, std::int64_t{512}, std::int64_t{1500}}) {
        SCOPED_TRACE(again);
        DatabaseWriter writer;
        // The last flag makes the index unique although it is no primary key.
        const auto table = writer.addTable({"t", {{"Rank", ColumnType::Long}}, {{"RankIndex", "Rank", false, true}}});
        for (std::int64_t rank = 1; rank <= 2000; ++rank) {
            writer.addRow(table, {Cell{rank}});
        }
        // The ranks 1 to 2000 are all different, so only the repeated one can be refused, and
        // addRow itself must throw; the error may not wait until the image is built.
        EXPECT_THROW(writer.addRow(table, {Cell{again}}), Error);
    }
}

TEST_F(WriterTest, CatalogLeavesTheEnginesSystemTablesAndNamesEveryUserTable) {
    if (!haveMdbtools()) {
        GTEST_SKIP() << "mdbtools (mdb-export) cannot be run from here";
    }
    DatabaseWriter writer;
    for (const char* name : {"book", "Setting", "payam", "Table 2", "a_b"}) {
        writer.addTable({name, {{"x", ColumnType::Long}}, {}});
    }
    const auto path = m_dir.file("catalog.mdb");
    writer.save(path, SaveMode::KeepExisting);
    // Tables are listed in the order they were added, not by name.
    EXPECT_EQ(runCommand({"mdb-tables", "-1", path}).output, "book\nSetting\npayam\nTable 2\na_b\n");
    const auto catalog = parseMdbExport(runCommand({"mdb-export", path, "MSysObjects"}).output);
    // The header, 8 objects that every new file has, and the 5 tables added here.
    ASSERT_EQ(catalog.size(), 1u + 8u + 5u);
    // Field 2 is the object's name. The four system tables stand in records 5 to 8 and the user
    // tables in 9 to 13, so record 13 is the last one added.
    EXPECT_EQ(catalog[1][2], "Tables");
    EXPECT_EQ(catalog[4][2], "MSysDb");
    EXPECT_EQ(catalog[13][2], "a_b");
    const auto aces = parseMdbExport(runCommand({"mdb-export", path, "MSysACEs"}).output);
    // The header, 16 records for the objects of every file and 3 for each user table: 32 in all.
    EXPECT_EQ(aces.size(), 1u + 16u + 3u * 5u);
}

// The catalog's unique index on (ParentId, Name) holds for every object the key that the engine's
// encoder gives, so that Jet finds a table by its name; the General order drops trailing blanks.
TEST(WriterCatalog, NameIndexHoldsTheEnginesKeys) {
    DatabaseWriter writer;
    const std::vector<std::string> userTables = {"book", "Table 2", "a_b", "deck "};
    for (const auto& name : userTables) {
        writer.addTable({name, {{"x", ColumnType::Long}}, {}});
    }
    const auto image = writer.image();

    // The catalog's TDEF: index counters, column records, column names, then the real indexes, whose
    // first is ParentIdName.
    const auto* tdef = image.data() + format::catalog::TdefPage * format::PageSize;
    const auto columns = format::u16(tdef + format::tdef::ColumnCount);
    const auto realIndexes = format::u32(tdef + format::tdef::RealIndexCount);
    // Column names vary in length, so the position of the index records has to be computed: first
    // past the counters and column records, whose sizes are fixed, then past the names one at a
    // time.
    std::size_t at =
        format::tdef::VariablePart + realIndexes * format::tdef::RealIndexCounterSize + columns * format::column::Size;
    for (std::size_t i = 0; i < columns; ++i) {
        // Each name is preceded by its length in bytes as a 2-byte number; a name of 4 bytes moves
        // the position by 6.
        at += std::size_t{2} + format::u16(tdef + at);
    }
    const auto root = format::u32(tdef + at + format::realIndex::RootPage);

    // Parent ids are unsigned in the format constants but the column is a signed Long, so an id
    // with its top bit set has to become the negative number with the same bits before it is
    // encoded.
    const auto key = [](std::uint32_t parent, const std::string& name) {
        return encodeIndexKey({{ColumnType::Long, true}, {ColumnType::Text, true}},
                              {Value::ofInteger(static_cast<std::int32_t>(parent)), Value::ofText(name)});
    };
    using namespace format::catalog;
    // These four, the four system tables and the four user tables make 12 entries; the comparison
    // at the end fails on one too many as well as on one missing.
    std::vector<std::string> expected = {key(RootId, "Tables"), key(RootId, "Databases"), key(RootId, "Relationships"),
                                         key(DatabasesId, "MSysDb")};
    for (const auto* name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
        expected.push_back(key(TablesId, name));
    }
    for (const auto& name : userTables) {
        expected.push_back(key(TablesId, name));
    }
    std::sort(expected.begin(), expected.end());
    // Shows that the trailing blank of "deck " is absent from its key, so the walk compares the
    // blank-free form for that table.
    EXPECT_EQ(key(TablesId, "deck "), key(TablesId, "deck"));

    int levels = 0;
    std::vector<std::string> walked;
    for (const auto& entry : walkIndex(image, root, levels)) {
        walked.push_back(entry.key);
    }
    EXPECT_EQ(walked, expected);
}

TEST_F(WriterTest, SaveNeverLeavesAPartialOrForeignFile) {
    const auto path = m_dir.file("deck.mdb");
    // Lists everything in the directory, so a temporary file left by a save would show as a second
    // name. The iterator's order is unspecified, which does not matter while a single name is
    // expected.
    const auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    testsupport::writeDeck(path, testsupport::DeckPlan::basic(3));
    const auto original = testsupport::readFile(path);

    DatabaseWriter other;
    other.addTable({"other", {{"x", ColumnType::Long}}, {}});
    // Written out instead of EXPECT_THROW because the message is checked too; it has to name the
    // path.
    try {
        other.save(path, SaveMode::KeepExisting);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), path + " already exists");
    }
    EXPECT_EQ(testsupport::readFile(path), original);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"deck.mdb"});

    // The same writer is saved again after the refusal, so a refused save must leave its tables
    // intact.
    other.save(path, SaveMode::Overwrite);
    EXPECT_EQ(Database::open(path, OpenMode::ReadOnly)->tableNames(), std::vector<std::string>{"other"});
    EXPECT_EQ(leftovers(), std::vector<std::string>{"deck.mdb"});

    // A failure before the rename (here: the folder does not exist) leaves nothing behind.
    const auto missing = m_dir.file("missing") + "/deck.mdb";
    // Overwrite is used here so that the error can only come from the missing folder, not from an
    // existing file.
    EXPECT_THROW(other.save(missing, SaveMode::Overwrite), Error);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"deck.mdb"});
}

// The decks the other tests build: both readers see the same tables and the same value in every cell.
TEST_F(WriterTest, TestDecksReadTheSameInBothReaders) {
    if (!haveMdbtools()) {
        GTEST_SKIP() << "mdbtools (mdb-export) cannot be run from here";
    }
    // All four start from the same 300 cards, and deck 0 stays as it is; the others each change
    // what they store or how their tables are laid out.
    std::vector<testsupport::DeckPlan> decks(4, testsupport::DeckPlan::basic(300));
    decks[1].memoTexts = true;
    // 5 characters 2000 times are 10,000, and the explanation below has 17 × 400 = 6800, both far
    // too long to be stored inline.
    decks[1].cards[7].meaning = repeat("معنى ", 2000);
    decks[1].cards[8].difinition = repeat("long explanation ", 400);
    decks[2].settingType = testsupport::SettingType::Text;
    // Holds nulls beside an empty text; in this comparison both are empty fields.
    decks[2].settings = {{"متن", " 12", "$A", "0x3"}, {std::nullopt, "", std::nullopt, "x"}};
    decks[2].indexedLtime = true;
    // Changes only the case of a table and a column name, which both readers must report as
    // written.
    decks[3].rename = {{"book", "BOOK"}, {"book.Word", "word"}};
    decks[3].omit = {"book.antonym", "payam"};
    decks[3].cards[5].ltime.reset();
    // An ID given explicitly, far beyond the 300 cards, in a column that otherwise counts up.
    decks[3].cards[6].id = 1000;
    for (std::size_t d = 0; d < decks.size(); ++d) {
        SCOPED_TRACE("deck " + std::to_string(d));
        const auto path = testsupport::writeDeck(m_dir.file("deck" + std::to_string(d) + ".mdb"), decks[d]);
        const auto database = Database::open(path, OpenMode::ReadOnly);
        // The tables and columns come from the file itself, so a deck with omitted or renamed ones
        // needs no case of its own.
        for (const auto& name : database->tableNames()) {
            SCOPED_TRACE(name);
            const Table& table = database->table(name);
            const auto records = parseMdbExport(runCommand({"mdb-export", path, name}).output);
            ASSERT_FALSE(records.empty());
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                EXPECT_EQ(records[0][c], table.columns[c].name);
            }
            // Starts at 1 to pass the header record, and so must equal records.size() after the
            // last row.
            std::size_t r = 1;
            for (auto cursor = database->scan(table); cursor.next(); ++r) {
                ASSERT_LT(r, records.size());
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    // The texts are compared without asMdbtoolsShows, so a deck given a character
                    // outside the Basic Multilingual Plane would fail here although both readers
                    // are right.
                    ASSERT_EQ(records[r][c], cursor.displayText(c))
                        << "row " << r << " column " << table.columns[c].name;
                }
            }
            EXPECT_EQ(r, records.size());
        }
    }
}

// One call that the writer must refuse, with the exact text of its error.
struct RefusalCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
    // digits and underscores only.
    std::string name;
    // Receives a writer that already has the table 'book', and may add rows or tables of its own
    // before the call that throws.
    std::function<void(DatabaseWriter&)> act;
    std::string message;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside RefusalCase; without
// it a failing case would be printed as raw bytes.
void PrintTo(const RefusalCase& refusal, std::ostream* out) {
    *out << refusal.name;
}

class WriterRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WriterRefusals, ThrowWithAClearMessage) {
    DatabaseWriter writer;
    // The cases address this table as 0, the handle of the first table added, so no other may be
    // added before it. Their messages also depend on its names, the limit of 10 characters and the
    // Integer column.
    writer.addTable({"book",
                     {{"ID", ColumnType::Long, 0, true}, {"Word", ColumnType::Text, 10}, {"N", ColumnType::Integer}},
                     {{"PrimaryKey", "ID", true, true}}});
    try {
        GetParam().act(writer);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // The whole message is compared, so a case also fails when the writer refuses for another
        // reason than the one meant.
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WriterRefusals, ::testing::Values(
    RefusalCase{"TextTooLong", [](DatabaseWriter& w) { w.addRow(0, {Cell{}, Cell{"abcdefghijk"}, Cell{1}}); },
                "The value for column 'Word' of table 'book' is longer than 10 characters"},
    RefusalCase{"NotUtf8", [](DatabaseWriter& w) { w.addRow(0, {Cell{}, Cell{"caf\xE9"}, Cell{1}}); },
                "The value for column 'Word' of table 'book' is not valid UTF-8"},
    RefusalCase{"CheckedTextTooLong", [](DatabaseWriter& w) { w.addRow(0, {Cell{}, Cell{repeat("\U0001D11E", 6)}, Cell{1}}, RowTexts::Checked); },
                "The value for column 'Word' of table 'book' is longer than 10 characters"},
    RefusalCase{"CheckedTextCountsCharactersNotBytes", [](DatabaseWriter& w) {
                    // 10 characters but 20 bytes of UTF-8: it must pass, since a throw here would
                    // carry the message about length instead of the expected one.
                    w.addRow(0, {Cell{}, Cell{repeat("\u00E9", 10)}, Cell{1}}, RowTexts::Checked);
                    // Characters are counted in UTF-16 units: five of these, at two units each,
                    // are exactly 10 and pass, where the six in the case above make 12. The row is
                    // then refused for 40000, beyond the 32767 of an Integer, which proves that
                    // the text was accepted.
                    w.addRow(0, {Cell{}, Cell{repeat("\U0001D11E", 5)}, Cell{40000}}, RowTexts::Checked);
                },
                "The value 40000 for column 'N' of table 'book' is out of range"},
    RefusalCase{"IntegerOutOfRange", [](DatabaseWriter& w) { w.addRow(0, {Cell{}, Cell{"a"}, Cell{40000}}); },
                "The value 40000 for column 'N' of table 'book' is out of range"},
    RefusalCase{"TextInIntegerColumn", [](DatabaseWriter& w) { w.addRow(0, {Cell{}, Cell{"a"}, Cell{"1"}}); },
                "The value for column 'N' of table 'book' must be an integer"},
    RefusalCase{"DuplicateKey", [](DatabaseWriter& w) { w.addRow(0, {Cell{3}, Cell{"a"}, Cell{}}); w.addRow(0, {Cell{3}, Cell{"b"}, Cell{}}); },
                "new database: the index 'PrimaryKey' of table 'book' already holds the value 3; nothing was written"},
    RefusalCase{"WrongCellCount", [](DatabaseWriter& w) { w.addRow(0, {Cell{}, Cell{"a"}}); },
                "A row of table 'book' needs 3 values, not 2"},
    RefusalCase{"TableTwiceIgnoringCase", [](DatabaseWriter& w) { w.addTable({"BOOK", {{"x", ColumnType::Long}}, {}}); },
                "Table 'BOOK' is defined twice"},
    RefusalCase{"TableTwiceIgnoringTrailingBlanks", [](DatabaseWriter& w) { w.addTable({"Book  ", {{"x", ColumnType::Long}}, {}}); },
                "Table 'Book  ' is defined twice"},
    RefusalCase{"SystemTableNameWithTrailingBlank", [](DatabaseWriter& w) { w.addTable({"MSysACEs ", {{"x", ColumnType::Long}}, {}}); },
                "Table name 'MSysACEs ' is taken by a system table"},
    RefusalCase{"SystemTableName", [](DatabaseWriter& w) { w.addTable({"msysobjects", {{"x", ColumnType::Long}}, {}}); },
                "Table name 'msysobjects' is taken by a system table"},
    RefusalCase{"TableNameOutsideIndexCodes", [](DatabaseWriter& w) { w.addTable({"dé", {{"x", ColumnType::Long}}, {}}); },
                "Table name 'dé' may hold only letters A-Z, digits, blanks and underscores"},
    RefusalCase{"ColumnTwice", [](DatabaseWriter& w) { w.addTable({"t", {{"x", ColumnType::Long}, {"X", ColumnType::Text}}, {}}); },
                "Column 'X' of table 't' is defined twice"},
    RefusalCase{"IndexOnMemo", [](DatabaseWriter& w) { w.addTable({"t", {{"x", ColumnType::Memo}}, {{"i", "x"}}}); },
                "Index 'i' of table 't' must name a Byte, Integer, Long or Text column of the table"},
    RefusalCase{"RowTooLong", [](DatabaseWriter& w) {
                    std::vector<ColumnPlan> columns;
                    // Nine columns whose texts are each within their own limit, so only the row as
                    // a whole can be too long.
                    for (int i = 0; i < 9; ++i) { columns.push_back({"c" + std::to_string(i), ColumnType::Text, 255}); }
                    const auto wide = w.addTable({"wide", columns, {}});
                    w.addRow(wide, std::vector<Cell>(9, Cell{std::string(255, 'x') + ""}));
                    // 9 × 255 Persian letters at 2 bytes are 4590 bytes; the row's own bookkeeping
                    // brings that to the 4616 of the message, above the limit of 4060.
                    std::vector<Cell> persian(9, Cell{repeat("ب", 255)});
                    w.addRow(wide, persian);
                    (void)w.image();
                },
                "new database: a row of table 'wide' would need 4616 bytes; a row holds at most 4060; nothing was written"}),
    [](const ::testing::TestParamInfo<RefusalCase>& testCase) { return testCase.param.name; });
// clang-format on

} // namespace
} // namespace varzelun::jet
