// Row writes to existing files through Database::Change: inserting rows of every kind, changing any
// column (in place, rewritten in its slot, moved to another page, gaining a column added later, memo
// values in each storage form), deleting rows with their long values, and what is refused. Every
// written file is checked by our reader, by mdb-export and by the oracle's check.
#include "WriteChecks.h"

#include "Format.h"
#include "jet/Writer.h"
#include "support/DeckBuilder.h"
#include "support/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace varzelun::jet {
namespace {

using namespace testing;
using testsupport::repeat;

// The oracle's deck: every kind of column the oracle makes, two columns added after the first rows
// were stored, and rows with memo values of each storage form (inline, one long-value row, a chain).
const char* KindsDeck = R"({"tables":[{"name":"kinds","columns":[
  {"name":"ID","type":"autonumber"},{"name":"Word","type":"text","length":50},{"name":"ltime","type":"long"},
  {"name":"Small","type":"byte"},{"name":"Mid","type":"int"},{"name":"Price","type":"double"},
  {"name":"Seen","type":"datetime"},{"name":"Done","type":"boolean"},{"name":"Note","type":"memo"}],
 "rows":[[null,"alpha",1,2,3,1.5,"2024-01-02 03:04:05",true,"short"],
         [null,"beta",2,null,null,null,null,false,null]]}],
 "steps":[{"op":"addColumns","table":"kinds","columns":[{"name":"Extra","type":"text","length":20},
                                                       {"name":"Later","type":"long"}]},
          {"op":"addRows","table":"kinds","rows":[{"Word":"gamma","Extra":"x","Later":5}]}]})";

// The location of the row of `table` whose first column is `id`.
RowLocation find(const Database& database, const Table& table, std::int64_t id) {
    // Scans from the start on each call, so it also sees writes staged in a change that is still
    // open on this database. It matches on column 0, whichever column that is, and returns the
    // first hit.
    for (auto cursor = database.scan(table); cursor.next();) {
        if (cursor.value(0) == Value::ofInteger(id)) {
            return cursor.location();
        }
    }
    // A missing row throws instead of returning an empty location, so a test stops here and no
    // write goes to a made-up place.
    throw Error("no row " + std::to_string(id));
}

// Fixture for the tests that write real files. GoogleTest builds a new object for each test, so
// each one works in its own temporary directory with a deck it creates itself.
class RowWrites : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests below can use the
    // checkers without asking again whether they exist.
    void SetUp() override {
        if (const std::string missing = missingCheckers(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }

    // The deck ends up with three rows, numbered 1 to 3. The first two were stored before Extra
    // and Later were added, so these rows are shorter than the table's present column list, which
    // the update cases use.
    std::string kindsDeck() {
        const std::string path = m_dir.file("kinds.mdb");
        createWithOracle(path, KindsDeck);
        return path;
    }

    // Our writer's deck: table "plain" (its third note a chain), and table "cards" with a primary key.
    std::string plainDeck() {
        // The `plain` table starts with rows 1 to 3, so tests that add to it expect the next
        // number to be 4. The text passed here is 8 characters repeated 1,500 times, 12,000 in
        // all, which does not fit in one 4,096-byte page and so forces a chain.
        DatabaseWriter writer;
        addPlainTable(writer, repeat("chained ", 1500));
        const auto cards = writer.addTable({"cards",
                                            {{"ID", ColumnType::Long, 0, true}, {"Word", ColumnType::Text, 50}},
                                            {{"PrimaryKey", "ID", true, true}}});
        // The empty Cell leaves the ID to the auto-number, which gives these two rows 1 and 2.
        writer.addRow(cards, {Cell(), "first"});
        writer.addRow(cards, {Cell(), "second"});
        const std::string path = m_dir.file("plain.mdb");
        writer.save(path, SaveMode::KeepExisting);
        return path;
    }

    testsupport::TempDir m_dir;
};

// Four rows go in through a single change, and the expected rows are the dump taken beforehand
// plus the same four, written by hand as display text. Comparing against literal text rather than
// the inserted Value objects keeps a mistake in conversion from cancelling itself out.
TEST_F(RowWrites, InsertsRowsOfEveryKind) {
    const std::string path = kindsDeck();
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& kinds = database->table("kinds");
        expected = dumpTable(*database, "kinds");
        const std::string persian = "کتاب‌ها";
        auto change = database->begin();
        // The numbers sit at the edges of their types: 255 for the byte, -32768 for the 16-bit
        // integer and 2147483647 for the 32-bit one. The date is a day count whose fraction is the
        // time of day, so 45000.5 reads back as noon on 2023-03-15.
        change.insert(kinds,
                      {Value::null(), Value::ofText(persian), Value::ofInteger(-7), Value::ofInteger(255),
                       Value::ofInteger(-32768), Value::ofFloat(0.25), Value::ofDateTime(45000.5), Value::ofInteger(1),
                       Value::ofText("tiny"), Value::ofText("extra"), Value::ofInteger(2147483647)});
        // A row of nothing but nulls still gets an auto-number, 5, and its boolean reads back as
        // 0, because a yes/no column has no null state.
        change.insert(kinds, std::vector<Value>(kinds.columns.size()));
        change.insert(kinds, {Value::null(), Value::ofText("single"), Value::null(), Value::null(), Value::null(),
                              Value::null(), Value::null(), Value::null(), Value::ofText(repeat("m", 1000)),
                              Value::null(), Value::null()});
        // Three characters repeated 3,000 times make 9,000, or 18,000 bytes at two bytes each,
        // which is more than four pages can hold, so the memo has to be stored as a chain.
        change.insert(kinds, {Value::null(), Value::ofText("chain"), Value::null(), Value::null(), Value::null(),
                              Value::null(), Value::null(), Value::null(), Value::ofText(repeat("یک ", 3000)),
                              Value::null(), Value::null()});
        change.commit();
        const std::string null = "<null>";
        // The new rows are expected after the existing ones and in insert order, because the
        // comparison follows the order of the scan.
        expected.push_back(
            {"4", persian, "-7", "255", "-32768", "0.25", "2023-03-15 12:00:00", "1", "tiny", "extra", "2147483647"});
        expected.push_back({"5", null, null, null, null, null, null, "0", null, null, null});
        expected.push_back({"6", "single", null, null, null, null, null, "0", repeat("m", 1000), null, null});
        expected.push_back({"7", "chain", null, null, null, null, null, "0", repeat("یک ", 3000), null, null});
    }
    // The check runs after the block above has closed the database, so the other readers open a
    // file that this test no longer holds open.
    expectSound(path, {{"kinds", expected}});
}

// Three separate commits of 100 rows each show that the auto-number and row count carry over from
// one change to the next, and do not merely hold within one change.
TEST_F(RowWrites, InsertsOnNewPagesAndKeepsTheRowCountAndAutoNumber) {
    const std::string path = plainDeck();
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& plain = database->table("plain");
        expected = dumpTable(*database, "plain");
        std::set<std::uint32_t> pages;
        for (int batch = 0; batch < 3; ++batch) {
            auto change = database->begin();
            for (int i = 0; i < 100; ++i) {
                // The expected number is derived from the rows so far: with the three rows of the
                // deck in place the first insert must get 4, and the last one 303.
                const auto id = static_cast<std::int64_t>(expected.size() + 1);
                const std::string word = "word " + std::to_string(id) + " " + repeat("w", 80);
                pages.insert(
                    change.insert(plain, {Value::null(), Value::ofText(word), Value::ofInteger(id), Value::null()})
                        .page);
                expected.push_back({std::to_string(id), word, std::to_string(id), "<null>"});
            }
            change.commit();
        }
        // Each word has at least 87 characters, so 300 of them need over 26,000 bytes even at one
        // byte a character. That is more than six pages of 4,096 bytes, which leaves the limit of
        // four well within reach.
        EXPECT_GE(pages.size(), 4u) << "the rows needed new data pages";
    }
    expectSound(path, {{"plain", expected}});
}

// One step of the update sequence. `id` serves twice: it finds the row by its first column, and
// `id - 1` is the row's position in the expected dump. This works while the deck's rows are
// numbered from 1 without gaps and come in that order.
struct UpdateCase {
    const char* name;
    std::int64_t id;
    const char* column;
    Value value;
    std::string shown; // display text read back
};

// Applied one after the other to the oracle's deck, each in its own change.
// clang-format off
const std::vector<UpdateCase> Updates = {
    {"FixedInPlace",            1, "ltime", Value::ofInteger(77), "77"},
    {"FixedNullToValue",        2, "Small", Value::ofInteger(9), "9"},
    {"FixedValueToNull",        1, "Mid", Value::null(), "<null>"},
    {"BooleanYes",              2, "Done", Value::ofInteger(1), "1"},
    {"BooleanNo",               1, "Done", Value::ofInteger(0), "0"},
    {"Double",                  2, "Price", Value::ofFloat(-2.25), "-2.25"},
    {"DateTime",                2, "Seen", Value::ofDateTime(36526.75), "2000-01-01 18:00:00"},
    {"TextGrows",               1, "Word", Value::ofText("alphabetical"), "alphabetical"},
    {"TextShrinks",             2, "Word", Value::ofText("b"), "b"},
    {"TextToNull",              3, "Word", Value::null(), "<null>"},
    {"TextAddedAfterTheRow",    1, "Extra", Value::ofText("added later"), "added later"},
    {"FixedAddedAfterTheRow",   2, "Later", Value::ofInteger(42), "42"},
    {"MemoInlineToOneRow",      1, "Note", Value::ofText(repeat("o", 1000)), repeat("o", 1000)},
    {"MemoOneRowToChain",       1, "Note", Value::ofText(repeat("زبان ", 1200)), repeat("زبان ", 1200)},
    {"MemoChainToInline",       1, "Note", Value::ofText("back"), "back"},
    {"MemoNullToChain",         2, "Note", Value::ofText(repeat("c", 9000)), repeat("c", 9000)},
    {"MemoChainToNull",         2, "Note", Value::null(), "<null>"},
    {"MemoEmpty",               3, "Note", Value::ofText(""), ""},
};
// clang-format on

TEST_F(RowWrites, UpdatesAnyColumn) {
    // The steps build on each other: the Note of row 1 goes from inline to one long-value row,
    // then to a chain and back to inline. Reordering the list would change which storage form each
    // step starts from.
    const std::string path = kindsDeck();
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& kinds = database->table("kinds");
        expected = dumpTable(*database, "kinds");
        for (const UpdateCase& u : Updates) {
            SCOPED_TRACE(u.name);
            auto change = database->begin();
            // The row is looked up again for each step, so no step depends on a location kept from
            // before an earlier rewrite.
            change.update(kinds, find(*database, kinds, u.id), kinds.columnIndex(u.column), u.value);
            change.commit();
            expected[static_cast<std::size_t>(u.id - 1)][kinds.columnIndex(u.column)] = u.shown;
            // A second, read-only database is opened on the path while the first is still open. It
            // has no share in the writer's memory, so a match proves that the commit reached the
            // file. Comparing the whole table also catches damage to neighbouring rows and
            // columns.
            EXPECT_EQ(dumpTable(*Database::open(path, OpenMode::ReadOnly), "kinds"), expected);
        }
    }
    expectSound(path, {{"kinds", expected}});
}

// A row that outgrows its full page moves to another page; its slot keeps a pointer, so scans still
// find it in its place, and it can be changed again and deleted.
TEST_F(RowWrites, MovesARowThatOutgrowsItsPage) {
    const std::string path = plainDeck();
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& plain = database->table("plain");
        // This location is taken once and used for all later writes to the row in this block,
        // which holds only if moving the row's data leaves its page and slot valid as an address.
        const RowLocation first = find(*database, plain, 1);
        auto fill = database->begin();
        // Rows are added until one lands on a different page. From then on the first page lacks
        // room for another row with a 100-character word. The row that went elsewhere is kept, and
        // it is part of the dump taken after the commit.
        for (std::int64_t id = 4;; ++id) {
            const RowLocation added = fill.insert(
                plain, {Value::null(), Value::ofText(repeat("f", 100)), Value::ofInteger(id), Value::null()});
            if (added.page != first.page) {
                break;
            }
        }
        fill.commit();
        expected = dumpTable(*database, "plain");

        const std::string longWord = repeat("ک", 255); // 510 bytes: more than the full page has left
        auto grow = database->begin();
        grow.update(plain, first, plain.columnIndex("Word"), Value::ofText(longWord));
        grow.commit();
        expected[0][1] = longWord;
        EXPECT_EQ(dumpTable(*database, "plain"), expected);
        EXPECT_EQ(find(*database, plain, 1), first) << "the row keeps its place";
        const auto image = readBytes(path);
        // The slot table starts at byte 14 of a page with two bytes per slot, so slot 0 of page 5
        // is at 5 * 4096 + 14 = 20494. The entry is little-endian, which puts its flags in the
        // second byte, here 20495. Of the top two bits, 0x40 must be set and 0x80, which marks a
        // deleted row, must be clear.
        const std::size_t entry = first.page * 4096u + 14u + 2u * first.slot;
        EXPECT_EQ(image[entry + 1] & 0xC0, 0x40) << "the slot holds an overflow pointer";

        auto again = database->begin();
        // Both updates address the moved row by its old place within one change, so the second has
        // to build on the first one's result and not on the committed row.
        again.update(plain, first, plain.columnIndex("Note"), Value::ofText(repeat("n", 60)));
        again.update(plain, first, plain.columnIndex("ltime"), Value::ofInteger(-1));
        again.commit();
        expected[0][3] = repeat("n", 60);
        expected[0][2] = "-1";
        EXPECT_EQ(dumpTable(*database, "plain"), expected);
    }
    expectSound(path, {{"plain", expected}});
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& plain = database->table("plain");
        auto change = database->begin();
        // The row is deleted through a newly opened database, so the pointer in the slot has to be
        // followed from what the file holds, with nothing remembered from the move.
        change.remove(plain, find(*database, plain, 1));
        change.commit();
        expected.erase(expected.begin());
    }
    expectSound(path, {{"plain", expected}});
}

TEST_F(RowWrites, DeletesRowsWithTheirLongValues) {
    const std::string path = plainDeck();
    Rows expected;
    // Counts the long-value rows still in use straight from the bytes on disk, independent of the
    // reader under test. It therefore sees committed writes, not staged ones. Page 0 is the file
    // header and is left out.
    const auto liveLongValueRows = [&] {
        const auto image = readBytes(path);
        std::size_t live = 0;
        for (std::size_t page = 1; page < image.size() / 4096; ++page) {
            const std::uint8_t* p = image.data() + page * 4096;
            if (p[0] == 1 && format::u32(p + 4) == format::page::LvalOwner) {
                for (std::size_t slot = 0; slot < format::u16(p + 12); ++slot) {
                    // A slot counts as live when both top bits of its entry are clear, meaning it
                    // is neither deleted nor a pointer to another page. For example, 0x0F00 adds
                    // one, while 0x8F00 and 0x4F00 add nothing.
                    live += (format::u16(p + 14 + 2 * slot) & 0xC000) == 0 ? 1u : 0u;
                }
            }
        }
        return live;
    };
    // Without this check the later count of zero could pass on a deck that never had long-value
    // rows. One belongs to the second note, and the chained third note needs several.
    ASSERT_GE(liveLongValueRows(), 3u);
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& plain = database->table("plain");
        expected = dumpTable(*database, "plain");
        auto change = database->begin();
        // The second lookup scans the table with row 3 already removed in the same change, so it
        // also shows that a staged deletion does not disturb the rows before it.
        change.remove(plain, find(*database, plain, 3)); // a chained memo
        change.remove(plain, find(*database, plain, 2)); // a memo in one long-value row
        change.commit();
        expected.resize(1);
    }
    // Zero also means that the remaining row 1 keeps its memo, if it has one, inside the row
    // itself.
    EXPECT_EQ(liveLongValueRows(), 0u) << "the long-value row and the chain were freed";
    expectSound(path, {{"plain", expected}});
    {
        // The table emptied and filled again: the next number follows the last one handed out.
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& plain = database->table("plain");
        auto change = database->begin();
        change.remove(plain, find(*database, plain, 1));
        // The insert follows the removal of the last row within one change, so it meets a table
        // with no rows at all. Rows 1 to 3 are gone by now, yet their numbers are not reused and
        // the new row gets 4.
        change.insert(plain, {Value::null(), Value::ofText("again"), Value::null(), Value::ofText("memo")});
        change.commit();
        expected = {{"4", "again", "<null>", "memo"}};
    }
    expectSound(path, {{"plain", expected}});
}

// Changing a column that no index covers is allowed in a table with indexes, even when the row moves:
// index entries name the row's slot, which keeps pointing at it.
TEST_F(RowWrites, ChangesUnindexedColumnsOfAnIndexedTable) {
    const std::string path = plainDeck();
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& cards = database->table("cards");
        auto change = database->begin();
        // Ten times five characters is exactly the 50 that the Word column allows, the longest
        // text the row can grow to here.
        change.update(cards, find(*database, cards, 2), 1, Value::ofText(repeat("long ", 10)));
        change.commit();
    }
    expectSound(path, {{"cards", {{"1", "first"}, {"2", repeat("long ", 10)}}}});
}

// Files written by other programs (the shared corpus): money, numeric, rows that Jet already moved to
// other pages, rows that carry the data of deleted columns.
struct CorpusCase {
    const char* name;
    const char* file;
    const char* table;
    std::function<void(Database&, const Table&, Database::Change&, Rows&)> write;
};

// The location of the `n`-th row in scan order.
RowLocation rowAt(const Database& database, const Table& table, std::size_t n) {
    // The cursor starts before the first row, so reaching row `n` takes `n + 1` calls of next():
    // one for row 0. A scan that ends early throws, since the cursor would then stand on no row.
    auto cursor = database.scan(table);
    for (std::size_t i = 0; i <= n; ++i) {
        if (!cursor.next()) {
            throw Error("no row " + std::to_string(n));
        }
    }
    return cursor.location();
}

// Each case's callback makes its writes in the change it is handed and applies the same edits to
// the expected rows. The test body does the rest: it copies the file, takes the first dump,
// commits and checks.
class CorpusWrites : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusWrites, AreReadByEveryReader) {
    const CorpusCase& c = GetParam();
    if (const std::string missing = missingCheckers(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    testsupport::TempDir dir;
    const std::string path = dir.file(c.file);
    // The test works on a copy because the corpus is shared, and a write to it would change the
    // input of other tests.
    writeBytes(path, readBytes(sharedDir() + "/corpus/" + c.file));
    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& table = database->table(c.table);
        expected = dumpTable(*database, c.table);
        auto change = database->begin();
        // The dump above must come before this call, since the callback edits it in place. The
        // callback must not commit, as that is done right after it.
        c.write(*database, table, change, expected);
        change.commit();
    }
    expectSound(path, {{c.table, expected}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorpusWrites,
    ::testing::Values(
        CorpusCase{"MoneyDateBooleanByteDouble", "testV2000.mdb", "Table1",
                   [](Database& db, const Table& table, Database::Change& change, Rows& rows) {
                       const RowLocation first = rowAt(db, table, 0);
                       // Money is given as a whole number of ten-thousandths, so 123456 stands for
                       // 12.3456.
                       change.update(table, first, table.columnIndex("H"), Value::ofMoney(123456));
                       change.update(table, first, table.columnIndex("C"), Value::ofInteger(7));
                       change.update(table, first, table.columnIndex("G"), Value::ofDateTime(40000.25));
                       change.update(table, first, table.columnIndex("I"), Value::ofInteger(0));
                       change.update(table, rowAt(db, table, 1), table.columnIndex("F"), Value::ofFloat(0.001));
                       rows[0][table.columnIndex("H")] = "12.3456";
                       rows[0][table.columnIndex("C")] = "7";
                       rows[0][table.columnIndex("G")] = "2009-07-06 06:00:00";
                       rows[0][table.columnIndex("I")] = "0";
                       rows[1][table.columnIndex("F")] = "0.001";
                   }},
        CorpusCase{"Numeric", "fixedNumericTestV2000.mdb", "test",
                   [](Database& db, const Table& table, Database::Change& change, Rows& rows) {
                       // The value is passed as text to keep all 17 digits. It is an odd number
                       // beyond 2^53, so going through a double would change its last digit.
                       const Value numeric = Value::ofNumeric("-12345678901234567");
                       change.update(table, rowAt(db, table, 0), 1, numeric);
                       rows[0][1] = numeric.text;
                       change.insert(table, {Value::ofText("added"), Value::ofText("42"), Value::ofInteger(-7),
                                             Value::null(), Value::ofText("0"), Value::null(), Value::null()});
                       rows.push_back({"added", "42", "-7", "<null>", "0", "<null>", "<null>"});
                   }},
        CorpusCase{"RowsJetMoved", "overflowTestV2000.mdb", "Table1",
                   [](Database& db, const Table& table, Database::Change& change, Rows& rows) {
                       // Each round counts from the top of the scan again, so the loop relies on a
                       // changed row keeping its position even when its data moves to another
                       // page.
                       for (std::size_t n = 0; n < rows.size(); ++n) {
                           const std::string text = "changed " + std::to_string(n) + " " + repeat("x", 30);
                           change.update(table, rowAt(db, table, n), 0, Value::ofText(text));
                           rows[n][0] = text;
                       }
                       // The removal comes last because it shifts the rows after position 4 up by
                       // one, which would upset the numbering in the loop. It needs a table of at
                       // least five rows; otherwise rowAt throws.
                       change.remove(table, rowAt(db, table, 4));
                       rows.erase(rows.begin() + 4);
                   }},
        CorpusCase{"RowsWithDeletedColumns", "delColTestV2000.mdb", "Table1",
                   [](Database& db, const Table& table, Database::Change& change, Rows& rows) {
                       change.update(table, rowAt(db, table, 0), table.columnIndex("data2"),
                                     Value::ofText(repeat("d", 40)));
                       change.update(table, rowAt(db, table, 1), table.columnIndex("data"), Value::null());
                       rows[0][table.columnIndex("data2")] = repeat("d", 40);
                       rows[1][table.columnIndex("data")] = "<null>";
                   }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A write that must throw, with the complete message expected. The text is compared in full, so a
// change of wording in the engine has to be repeated here.
struct RefusalCase {
    const char* name;
    std::function<void(Database&, Database::Change&)> write;
    std::string message;
};

class RowWriteRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Refused writes stage nothing: the change is abandoned, its earlier writes dropped, the file unchanged.
TEST_P(RowWriteRefusal, AbandonsTheChange) {
    const auto original = smallImage();
    auto memory = std::make_unique<MemoryFile>(original);
    // The database takes ownership of the file in the next line. This plain pointer is kept to
    // look at the bytes afterwards, and it stays valid only as long as `database` lives.
    MemoryFile* image = memory.get();
    const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
    const Table& cards = database->table("cards");
    auto change = database->begin();
    // A valid write is staged first, so the test can show that a later refusal discards it too and
    // not just the refused write.
    change.update(cards, find(*database, cards, 1), cards.columnIndex("Word"), Value::ofText("staged"));
    try {
        GetParam().write(*database, change);
        FAIL() << "written";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
    // The refusal ends the change for good: a caller that swallows the error and commits anyway
    // gets another error, not a partial write.
    EXPECT_THROW(change.commit(), Error);
    EXPECT_EQ(image->bytes(), original);
    EXPECT_EQ(image->journal(), nullptr);
    // Equal bytes in the file do not show what the open database believes, so its own view is
    // compared with that of a fresh database opened on the original bytes.
    EXPECT_EQ(dumpTable(*database, "cards"), dumpTable(*openImage(original), "cards"));
    // The abandoned `change` is still in scope here, so this shows that it no longer blocks a new
    // one, even before it is destroyed.
    database->begin().commit(); // a new change can start
}

const auto updateCards = [](const char* column, Value value) {
    // The column and value are captured by copy because the returned function runs long after this
    // call has ended. It aims at the card with ID 2, while the test body has already staged a
    // write to card 1.
    return [column, value](Database& db, Database::Change& change) {
        const Table& cards = db.table("cards");
        change.update(cards, find(db, cards, 2), cards.columnIndex(column), value);
    };
};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RowWriteRefusal, ::testing::Values(
    RefusalCase{"AutoNumber", updateCards("ID", Value::ofInteger(9)),
                "image.mdb: column 'ID' of table 'cards' is an auto-number; it cannot be changed"},
    RefusalCase{"TextTooLong", updateCards("Word", Value::ofText(std::string(51, 'x'))),
                "image.mdb: the text has 51 characters, more than the 50 allowed for column 'Word' of table 'cards' (Text)"},
    RefusalCase{"NotUtf8", updateCards("Word", Value::ofText("\xC3")),
                "image.mdb: the text is not valid UTF-8 for column 'Word' of table 'cards' (Text)"},
    RefusalCase{"TextIntoLong", updateCards("ltime", Value::ofText("12")),
                "image.mdb: '12' is not a value for column 'ltime' of table 'cards' (Long)"},
    RefusalCase{"ByteOutOfRange", updateCards("Small", Value::ofInteger(256)),
                "image.mdb: 256 is out of range (0 to 255) for column 'Small' of table 'cards' (Byte)"},
    RefusalCase{"RowHoldsAnotherKeyThatNoRowHolds",
                [](Database& db, Database::Change& change) {
                    const Table& cards = db.table("cards");
                    // The row with ID 2 is found and then expected to hold 9, so the check must
                    // fail on the value and not on a missing row. The page and row in the message
                    // come from the layout of the small image and change with it.
                    static_cast<void>(change.expect(cards, find(db, cards, 2), 0, Value::ofInteger(9)));
                },
                "image.mdb: the row at page 19 row 1 of table 'cards' no longer holds ID 9 (the file was changed by "
                "another program); nothing was written"},
    RefusalCase{"RowGone",
                [](Database& db, Database::Change& change) {
                    // The location is made up: page 2, slot 0 holds no row of `cards`. The value
                    // itself would be fine, so the refusal can come only from the location.
                    change.update(db.table("cards"), RowLocation{2, 0}, 2, Value::ofInteger(1));
                },
                "image.mdb: the row at page 2 row 0 of table 'cards' is no longer there (the file was changed by "
                "another program); nothing was written"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(RowWriteRefusal, ReadOnlyDatabase) {
    const auto database = openImage(smallImage(), OpenMode::ReadOnly);
    try {
        // The refusal comes at begin(), before there is a change that could take any writes.
        database->begin();
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "image.mdb: the database is open read-only; it cannot be changed");
    }
}

// Until commit, the file is untouched while this database already reads the change; a change
// dropped without commit leaves nothing behind.
TEST(RowWriteChange, IsSeenByItsDatabaseAndDroppedUnlessCommitted) {
    const auto original = smallImage();
    auto memory = std::make_unique<MemoryFile>(original);
    MemoryFile* image = memory.get();
    const auto database = Database::open(std::move(memory), "image.mdb", OpenMode::ReadWrite);
    const Table& cards = database->table("cards");
    {
        auto change = database->begin();
        change.update(cards, find(*database, cards, 4), cards.columnIndex("Note"), Value::ofText("changed"));
        // Row index 3 and column index 5 are the Note of the card with ID 4, read through the same
        // database before any commit.
        EXPECT_EQ(dumpTable(*database, "cards")[3][5], "changed");
        EXPECT_EQ(image->bytes(), original);
    }
    // The change went out of scope without a commit, so both the file and the database's own view
    // must be back at the original.
    EXPECT_EQ(image->bytes(), original);
    EXPECT_EQ(dumpTable(*database, "cards"), dumpTable(*openImage(original), "cards"));
    // An in-place integer would bypass a change under way, and is refused meanwhile.
    auto change = database->begin();
    try {
        // The open change has staged nothing yet, so its mere existence is enough for the refusal.
        database->setInteger(cards, find(*database, cards, 1), 0, Value::ofInteger(1), cards.columnIndex("ltime"), 5);
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "image.mdb: a change is under way; column 'ltime' of table 'cards' cannot be "
                                   "changed by itself");
    }
}

} // namespace
} // namespace varzelun::jet
