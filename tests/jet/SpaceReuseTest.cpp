// Room a change gives back is taken again: pages freed by deletes (data, long-value and index pages)
// go to the global map and later changes, or later writes of the same change, take them before the
// file grows; rows go where deleted and shortened rows left room (the table's free-space map). Each
// case checks the file's size, that every page is free or listed as before (none lost), that the
// maps agree with the pages (UsageMaps.h), and that our reader, mdb-export and the oracle read it.
#include "UsageMaps.h"
#include "WriteChecks.h"

#include "jet/Writer.h"
#include "support/Files.h"
#include "support/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace varzelun::jet {
namespace {

using namespace testing;
using testsupport::repeat;

constexpr std::size_t PageSize = 4096;

// The little-endian 16-bit number at `offset` of `image`.
std::size_t u16At(const Image& image, std::size_t offset) {
    return static_cast<std::size_t>(image[offset]) | static_cast<std::size_t>(image[offset + 1]) << 8;
}

// The values of row `n` of the deck: a word, an ltime, and on every fifth row a note of 900 bytes
// (a long-value row of its own).
std::vector<Value> rowValues(std::int64_t n) {
    const std::string word = "word " + std::to_string(n) + " " + repeat("w", static_cast<std::size_t>(n % 13));
    return {Value::null(), Value::ofText(word), Value::ofInteger(n),
            n % 5 == 0 ? Value::ofText(repeat(std::to_string(n % 10), 900)) : Value::null()};
}

// Table "book" (ID auto-number primary key, Word Text(50) with a unique index, ltime Long, Note
// Memo) with rows 1 to `rows` of rowValues: a dozen data pages, two dozen long-value pages, index
// trees of two levels.
std::string bookDeck(const std::string& path, std::int64_t rows) {
    DatabaseWriter writer;
    const auto book = writer.addTable({"book",
                                       {{"ID", ColumnType::Long, 0, true},
                                        {"Word", ColumnType::Text, 50},
                                        {"ltime", ColumnType::Long},
                                        {"Note", ColumnType::Memo}},
                                       {{"PrimaryKey", "ID", true, true}, {"Word", "Word", false, true}}});
    for (std::int64_t n = 1; n <= rows; ++n) {
        const auto values = rowValues(n);
        writer.addRow(book, {Cell(), values[1].text, n, values[3].isNull() ? Cell() : Cell(values[3].text)});
    }
    writer.save(path, SaveMode::KeepExisting);
    return path;
}

std::uint64_t fileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

// Every row of `table` by its ID (column 0).
std::map<std::int64_t, RowLocation> rowsById(const Database& database, const Table& table) {
    std::map<std::int64_t, RowLocation> rows;
    for (auto cursor = database.scan(table); cursor.next();) {
        rows.emplace(cursor.value(0).integer, cursor.location());
    }
    return rows;
}

// Rows as dumpTable shows them, for the expected rows of the book deck.
std::vector<std::string> shown(std::int64_t id, const std::vector<Value>& values) {
    return {std::to_string(id), values[1].text, std::to_string(values[2].integer),
            values[3].isNull() ? "<null>" : values[3].text};
}

// The data pages of book: what its owned-pages map lists.
std::set<std::uint32_t> dataPages(const std::string& path) {
    const auto database = Database::open(path, OpenMode::ReadOnly);
    return mapPages(readBytes(path), database->table("book").ownedPagesMap);
}

// The pages of book's indexes.
std::size_t indexPages(const std::string& path) {
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Image image = readBytes(path);
    std::size_t pages = 0;
    for (const Index& index : database->table("book").indexes) {
        pages += mapPages(image, index.usageMap).size();
    }
    return pages;
}

struct SpaceCase {
    const char* name;
    // Writes to the deck (its rows in `rows`, by ID; the next auto-number `next`); keeps `rows` as
    // the table's rows.
    std::function<void(Database&, std::map<std::int64_t, std::vector<Value>>& rows, std::int64_t& next)> write;
    // Whether every row the writes add lies on a data page the table had before.
    bool rowsOnOldPages;
    // Pages the file may grow by beside new index pages.
    std::size_t slack = 0;
};

// Removes the rows whose ID `pick` chooses, each in its own change or all in `change`.
void removeRows(Database& database, Database::Change& change, std::map<std::int64_t, std::vector<Value>>& rows,
                const std::function<bool(std::int64_t)>& pick) {
    const Table& book = database.table("book");
    for (const auto& [id, where] : rowsById(database, book)) {
        if (pick(id)) {
            change.remove(book, where);
            rows.erase(id);
        }
    }
}

// Adds `count` rows like those of IDs `from`, `from + 1`, ... (the same sizes), with new IDs.
void addRows(Database& database, Database::Change& change, std::map<std::int64_t, std::vector<Value>>& rows,
             std::int64_t& next, std::int64_t from, std::int64_t count) {
    const Table& book = database.table("book");
    for (std::int64_t n = from; n < from + count; ++n) {
        std::vector<Value> values = rowValues(n);
        values[1].text = "anew " + values[1].text.substr(5); // as long as before
        change.insert(book, values);
        rows.emplace(next++, values);
    }
}

// clang-format off
const SpaceCase SpaceCases[] = {
    {"AllRemovedThenAddedAgain",
     [](Database& database, auto& rows, std::int64_t& next) {
         auto remove = database.begin();
         removeRows(database, remove, rows, [](std::int64_t) { return true; });
         remove.commit();
         auto add = database.begin();
         addRows(database, add, rows, next, 1, 600);
         add.commit();
     }, false},
    {"AllRemovedAndAddedAgainInOneChange",
     [](Database& database, auto& rows, std::int64_t& next) {
         auto change = database.begin();
         removeRows(database, change, rows, [](std::int64_t) { return true; });
         addRows(database, change, rows, next, 1, 600);
         change.commit();
     }, false},
    {"FirstHalfRemovedThenAddedAgain",
     [](Database& database, auto& rows, std::int64_t& next) {
         auto remove = database.begin();
         removeRows(database, remove, rows, [](std::int64_t id) { return id <= 300; });
         remove.commit();
         auto add = database.begin();
         addRows(database, add, rows, next, 1, 300);
         add.commit();
     }, false,
     1}, // the page where the removed rows end keeps their directory entries: it takes a row or two fewer
    {"EveryThirdRemovedThenAsManyAdded",
     [](Database& database, auto& rows, std::int64_t& next) {
         auto remove = database.begin();
         removeRows(database, remove, rows, [](std::int64_t id) { return id % 3 == 0; });
         remove.commit();
         auto add = database.begin();
         // Rows a little shorter than those removed, so that each finds a page with room.
         for (std::int64_t n = 3; n <= 600; n += 3) {
             std::vector<Value> values = rowValues(n);
             values[1].text = "re " + std::to_string(n);
             add.insert(database.table("book"), values);
             rows.emplace(next++, values);
         }
         add.commit();
     }, true},
    {"NotesReplaced",
     [](Database& database, auto& rows, std::int64_t&) {
         const Table& book = database.table("book");
         auto change = database.begin();
         for (const auto& [id, where] : rowsById(database, book)) {
             if (!rows[id][3].isNull()) {
                 rows[id][3] = Value::ofText(repeat("n", 900));
                 change.update(book, where, 3, rows[id][3]);
             }
         }
         change.commit();
     }, true},
    {"WordsShortenedThenRowsAdded",
     [](Database& database, auto& rows, std::int64_t& next) {
         const Table& book = database.table("book");
         auto shorten = database.begin();
         for (const auto& [id, where] : rowsById(database, book)) {
             if (id % 2 == 0) {
                 rows[id][1] = Value::ofText(std::to_string(id));
                 shorten.update(book, where, 1, rows[id][1]);
             }
         }
         shorten.commit();
         auto add = database.begin();
         for (std::int64_t n = 0; n < 50; ++n) {
             const std::vector<Value> values = {Value::null(), Value::ofText("short " + std::to_string(n)),
                                                Value::ofInteger(n), Value::null()};
             add.insert(book, values);
             rows.emplace(next++, values);
         }
         add.commit();
     }, true},
};
// clang-format on

class SpaceReuse : public ::testing::TestWithParam<SpaceCase> {
protected:
    void SetUp() override {
        if (const std::string missing = missingCheckers(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
    testsupport::TempDir m_dir;
};

TEST_P(SpaceReuse, TakesFreedRoomBeforeTheFileGrows) {
    const std::string path = bookDeck(m_dir.file("book.mdb"), 600);
    ASSERT_EQ(mapProblems(path), std::vector<std::string>{});
    const std::uint64_t size = fileSize(path);
    const auto unaccounted = unaccountedPages(path);
    const auto pagesBefore = dataPages(path);
    std::map<std::int64_t, std::vector<Value>> rows;
    for (std::int64_t n = 1; n <= 600; ++n) {
        rows.emplace(n, rowValues(n));
    }
    std::int64_t next = 601;
    const std::size_t indexPagesBefore = indexPages(path);
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        GetParam().write(*database, rows, next);
    }
    // An index filled again entry by entry may take more pages than the writer's bulk load did; every
    // other page the writes need is one they freed.
    const std::size_t indexGrowth = std::max(indexPages(path), indexPagesBefore) - indexPagesBefore;
    EXPECT_LE(fileSize(path), size + (indexGrowth + GetParam().slack) * PageSize) << "the file grew";
    EXPECT_EQ(unaccountedPages(path), unaccounted) << "a page is neither free nor listed";
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{});
    if (GetParam().rowsOnOldPages) {
        const auto pagesAfter = dataPages(path);
        EXPECT_TRUE(std::includes(pagesBefore.begin(), pagesBefore.end(), pagesAfter.begin(), pagesAfter.end()))
            << "the rows went to new pages";
    }
    Rows expected;
    for (const auto& [id, values] : rows) {
        expected.push_back(shown(id, values));
    }
    expectSound(path, {{"book", expected}});
}

INSTANTIATE_TEST_SUITE_P(Cases, SpaceReuse, ::testing::ValuesIn(SpaceCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A page whose last row goes is freed at once: zeroed, out of the table's maps, free in the global
// map; the next page the file needs is that one.
TEST(FreedPages, LeaveTheirMapsAndAreTakenFirst) {
    testsupport::TempDir dir;
    const std::string path = bookDeck(dir.file("book.mdb"), 600);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const auto all = rowsById(*database, book);
    const std::uint32_t page = all.begin()->second.page;
    auto change = database->begin();
    for (const auto& [id, where] : all) {
        if (where.page == page) {
            change.remove(book, where);
        }
    }
    change.commit();
    const Image image = readBytes(path);
    EXPECT_EQ(freePages(image).count(page), 1u);
    EXPECT_EQ(mapPages(image, book.ownedPagesMap).count(page), 0u);
    EXPECT_EQ(mapPages(image, book.freeSpaceMap).count(page), 0u);
    EXPECT_TRUE(std::all_of(image.begin() + page * PageSize, image.begin() + (page + 1) * PageSize,
                            [](std::uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{});

    // Rows enough for new pages: the first is the freed one.
    const auto unaccounted = unaccountedPages(path);
    auto add = database->begin();
    for (std::int64_t n = 0; n < 200; ++n) {
        add.insert(book, {Value::null(), Value::ofText("new " + std::to_string(n) + repeat("l", 40)),
                          Value::ofInteger(n), Value::null()});
    }
    add.commit();
    EXPECT_GT(fileSize(path), image.size()) << "the rows needed new pages";
    EXPECT_EQ(freePages(readBytes(path)).count(page), 0u);
    EXPECT_EQ(unaccountedPages(path), unaccounted);
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{});
}

// A row rewritten in its slot leaves no room between the rows of its page: the page is packed, its
// free space is what the header says, and that room takes the next row.
TEST(FreedPages, ARowRewrittenShorterLeavesItsRoomToTheNext) {
    testsupport::TempDir dir;
    const std::string path = bookDeck(dir.file("book.mdb"), 600);
    const auto database = Database::open(path, OpenMode::ReadWrite);
    const Table& book = database->table("book");
    const auto all = rowsById(*database, book);
    const RowLocation target = all.at(2);
    auto change = database->begin();
    change.update(book, target, 1, Value::ofText("x"));
    change.commit();
    const Image image = readBytes(path);
    const std::size_t base = target.page * PageSize;
    const std::size_t count = u16At(image, base + 12);
    std::size_t lowest = PageSize;
    std::size_t used = 14 + 2 * count;
    for (std::size_t slot = 0; slot < count; ++slot) {
        const std::size_t start = u16At(image, base + 14 + 2 * slot) & 0x1FFFu;
        const std::size_t end = slot == 0 ? PageSize : u16At(image, base + 12 + 2 * slot) & 0x1FFFu;
        used += end - start;
        lowest = std::min(lowest, start);
    }
    EXPECT_EQ(lowest, 14 + 2 * count + u16At(image, base + 2)) << "room between the rows";
    EXPECT_EQ(PageSize - used, u16At(image, base + 2));
    EXPECT_EQ(mapPages(image, book.freeSpaceMap).count(target.page), 1u) << "the page has room";

    auto add = database->begin();
    const RowLocation added = add.insert(book, {Value::null(), Value::ofText("y"), Value::ofInteger(1), Value::null()});
    add.commit();
    EXPECT_EQ(added.page, target.page);
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{});
}

// A page the global map marks free but that still holds something in use (the map is damaged, or
// another writer left it so) is not taken: adding rows leaves it as it was and the file reads whole.
struct WronglyFreeCase {
    const char* name;
    // The page to mark free, of the deck at `path`.
    std::uint32_t (*page)(const std::string& path);
};

std::uint32_t firstOf(const std::set<std::uint32_t>& pages) {
    return pages.empty() ? 0 : *pages.begin();
}

// clang-format off
const WronglyFreeCase WronglyFreeCases[] = {
    {"DataPageWithRows", [](const std::string& path) { return firstOf(dataPages(path)); }},
    {"IndexPage",
     [](const std::string& path) {
         const auto database = Database::open(path, OpenMode::ReadOnly);
         const Index& word = database->table("book").indexes.at(1);
         auto pages = mapPages(readBytes(path), word.usageMap);
         pages.erase(word.rootPage);
         return firstOf(pages);
     }},
    {"LongValuePage",
     [](const std::string& path) {
         const auto database = Database::open(path, OpenMode::ReadOnly);
         return firstOf(mapPages(readBytes(path), database->table("book").columns.at(3).longValuePagesMap));
     }},
    {"Definition", [](const std::string& path) { return Database::open(path, OpenMode::ReadOnly)->table("book").tdefPage; }},
    {"UsageMapPage",
     [](const std::string& path) {
         return Database::open(path, OpenMode::ReadOnly)->table("book").ownedPagesMap >> 8;
     }},
};
// clang-format on

class WronglyFree : public ::testing::TestWithParam<WronglyFreeCase> {};

TEST_P(WronglyFree, IsNotTaken) {
    if (const std::string missing = missingCheckers(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    testsupport::TempDir dir;
    const std::string path = bookDeck(dir.file("book.mdb"), 600);
    const std::uint32_t page = GetParam().page(path);
    ASSERT_GT(page, 2u);
    Image image = readBytes(path);
    ASSERT_TRUE(globalMapIsInline(image));
    // The global map's row 0 is the first row of page 1: an inline map from page 0 in these decks.
    const std::size_t row = PageSize + u16At(image, PageSize + 14);
    ASSERT_EQ(image[row + 1] | image[row + 2] | image[row + 3] | image[row + 4], 0) << "a map from page 0";
    image[row + 5 + page / 8] |= static_cast<std::uint8_t>(1u << (page % 8));
    writeBytes(path, image);
    ASSERT_EQ(freePages(image), std::set<std::uint32_t>{page});

    Rows expected;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        expected = dumpTable(*database, "book");
        auto change = database->begin();
        for (std::int64_t n = 1; n <= 300; ++n) {
            auto values = rowValues(n);
            values[1].text = "more " + std::to_string(n);
            change.insert(book, values);
            expected.push_back(shown(600 + n, values));
        }
        change.commit();
    }
    EXPECT_GT(fileSize(path), image.size()) << "the rows took new pages";
    EXPECT_EQ(freePages(readBytes(path)), std::set<std::uint32_t>{page}) << "the page was taken";
    expectSound(path, {{"book", expected}});
}

INSTANTIATE_TEST_SUITE_P(Cases, WronglyFree, ::testing::ValuesIn(WronglyFreeCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The global map of the reference files covers a window of 512 pages past most of the file (the
// oracle's writer moves it along as the file grows). A page freed below it makes the map cover the
// whole file: inline while page 1 has room for that, else as a reference map.
struct GlobalMapCase {
    const char* name;
    bool crowdPageOne; // fill page 1's second map row, so that a longer inline map has no room
    bool inlineAfter;
};

class GlobalMap : public ::testing::TestWithParam<GlobalMapCase> {};

// Page 1 of `image` with its row 1 grown to fill the page: an inline map from page 0 without bits.
void crowdPageOne(Image& image) {
    const std::size_t base = PageSize;
    const std::size_t row0 = u16At(image, base + 14);
    const std::size_t length = row0 - 14 - 2 * 2 - 40;
    const std::size_t start = row0 - length;
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(base + start),
              image.begin() + static_cast<std::ptrdiff_t>(base + row0), 0);
    image[base + 16] = static_cast<std::uint8_t>(start);
    image[base + 17] = static_cast<std::uint8_t>(start >> 8);
    const std::size_t free = start - 14 - 2 * 2;
    image[base + 2] = static_cast<std::uint8_t>(free);
    image[base + 3] = static_cast<std::uint8_t>(free >> 8);
}

TEST_P(GlobalMap, CoversTheFileWhenAPageBelowItsWindowIsFreed) {
    if (sharedDir().empty()) {
        GTEST_SKIP() << "the shared fixtures are not present (VARZELUN_SHARED_DIR)";
    }
    if (const std::string missing = missingCheckers(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    testsupport::TempDir dir;
    const std::string path = dir.file("deck.mdb");
    Image original = readBytes(sharedDir() + "/fixtures/deck-large-10k.mdb");
    ASSERT_TRUE(globalMapIsInline(original));
    if (GetParam().crowdPageOne) {
        crowdPageOne(original);
    }
    writeBytes(path, original);
    Rows expected;
    std::uint32_t freed = 0;
    {
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        expected = dumpTable(*database, "book");
        const auto all = rowsById(*database, book);
        freed = all.begin()->second.page;
        ASSERT_LT(freed, 512u) << "below the map's window";
        auto change = database->begin();
        for (const auto& [id, where] : all) {
            if (where.page == freed) {
                change.remove(book, where);
            }
        }
        change.commit();
        std::erase_if(expected, [&](const auto& row) { return all.at(std::stoll(row[0])).page == freed; });
    }
    Image image = readBytes(path);
    EXPECT_EQ(globalMapIsInline(image), GetParam().inlineAfter);
    EXPECT_EQ(freePages(image), std::set<std::uint32_t>{freed});
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{});
    expectSound(path, {{"book", expected}});
    {
        // The next new page is the freed one.
        const auto database = Database::open(path, OpenMode::ReadWrite);
        const Table& book = database->table("book");
        auto change = database->begin();
        for (int n = 0; n < 200; ++n) {
            const auto values = std::vector<Value>{Value::null(),       Value::ofText("new " + std::to_string(n)),
                                                   Value::ofInteger(n), Value::ofText("meaning"),
                                                   Value::null(),       Value::null(),
                                                   Value::null()};
            change.insert(book, values);
            expected.push_back({std::to_string(10001 + n), "new " + std::to_string(n), std::to_string(n), "meaning",
                                "<null>", "<null>", "<null>"});
        }
        change.commit();
    }
    image = readBytes(path);
    EXPECT_EQ(freePages(image), std::set<std::uint32_t>{});
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{});
    expectSound(path, {{"book", expected}});
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalMap,
                         ::testing::Values(GlobalMapCase{"InlineFromPageZero", false, true},
                                           GlobalMapCase{"ReferenceWhenPageOneIsFull", true, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace varzelun::jet
