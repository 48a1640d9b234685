// Files whose structures name a page past their end are never changed: each structure that names
// pages (a table's definition chain, its maps, its long-value maps, its indexes' maps and roots, a
// system table's as well as a user table's, the global map's bitmap pages) made to name the first
// page past the end, and the change refused with nothing written while reads go on. A file over
// 2 GB is refused at open, and a change that would grow one past 2 GB before it writes.
#include "JetTestSupport.h"

#include "Format.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace varzelun::jet {
namespace {

using format::PageSize;
using testing::smallImage;

// The bytes of the row that row pointer `pointer` names in `image`.
std::span<std::uint8_t> pointedRow(std::vector<std::uint8_t>& image, std::uint32_t pointer) {
    namespace p = format::page;
    std::uint8_t* page = image.data() + std::size_t{format::pointerPage(pointer)} * PageSize;
    const std::uint8_t row = format::pointerRow(pointer);
    const std::size_t start = format::u16(page + p::RowOffsets + 2 * std::size_t{row}) & p::OffsetMask;
    const std::size_t end =
        row == 0 ? PageSize : format::u16(page + p::RowOffsets + 2 * (std::size_t{row} - 1)) & p::OffsetMask;
    return {page + start, end - start};
}

// Sets the bit of `page` in the inline usage map that `pointer` names.
void listInMap(std::vector<std::uint8_t>& image, std::uint32_t pointer, std::uint32_t page) {
    namespace um = format::usageMap;
    const auto row = pointedRow(image, pointer);
    ASSERT_EQ(row[0], um::Inline);
    const std::uint32_t bit = page - format::u32(row.data() + um::InlineStart);
    ASSERT_LT(um::InlineBitmap + bit / 8, row.size());
    row[um::InlineBitmap + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

std::uint8_t* tdefPage(std::vector<std::uint8_t>& image, std::uint32_t number) {
    return image.data() + std::size_t{number} * PageSize;
}

struct PastEndCase {
    std::string name;
    // Makes a structure of `image` (opened as `db`) name page `past`, the first past its end.
    std::function<void(std::vector<std::uint8_t>& image, const Database& db, std::uint32_t past)> damage;
    std::string names; // what the refusal says (PAST: the page), before ", past the end of the file (N pages)"
};

void PrintTo(const PastEndCase& pastEnd, std::ostream* out) {
    *out << pastEnd.name;
}

class PageNamedPastEnd : public ::testing::TestWithParam<PastEndCase> {};

TEST_P(PageNamedPastEnd, RefusesEveryChangeAndReadsGoOn) {
    std::vector<std::uint8_t> image = smallImage();
    const auto past = static_cast<std::uint32_t>(image.size() / PageSize);
    {
        const auto db = testing::openImage(image, OpenMode::ReadOnly);
        GetParam().damage(image, *db, past);
    }
    auto owned = std::make_unique<MemoryFile>(image);
    const MemoryFile& file = *owned;
    const auto db = Database::open(std::move(owned), "deck.mdb", OpenMode::ReadWrite);

    std::string names = GetParam().names;
    names.replace(names.find("PAST"), 4, std::to_string(past));
    const std::string message = "deck.mdb: the card database is damaged: " + names + ", past the end of the file (" +
                                std::to_string(past) + " pages); it is not changed";
    try {
        auto change = db->begin();
        FAIL() << "a change began";
    } catch (const BadFileError& error) {
        EXPECT_EQ(error.what(), message);
    }
    // Every way into a change is refused, and the refusal lets the writer's lock go.
    const Table& cards = db->table("cards");
    std::vector<std::pair<RowLocation, Value>> rows;
    for (auto cursor = db->scan(cards); cursor.next();) {
        rows.emplace_back(cursor.location(), cursor.value(0));
    }
    ASSERT_FALSE(rows.empty());
    const std::size_t ltime = cards.columnIndex("ltime");
    EXPECT_THROW(db->setInteger(cards, rows[0].first, 0, rows[0].second, ltime, 77), BadFileError);
    const Database::IntegerChange one{rows[0].first, rows[0].second, std::nullopt, 78};
    EXPECT_THROW(db->setIntegers(cards, 0, ltime, std::span(&one, 1)), BadFileError);
    EXPECT_THROW(db->updateIntegerByKey(cards, {}, 0, rows[0].second, ltime, 1, true), BadFileError);
    EXPECT_THROW(db->recover(), BadFileError);
    EXPECT_TRUE(file.bytes() == image) << "the file was written";
    EXPECT_EQ(file.journal(), nullptr);
}

std::uint32_t tdefOf(const Database& db, const char* table) {
    return db.table(table).tdefPage;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Structures, PageNamedPastEnd, ::testing::Values(
    PastEndCase{"TablePages", [](auto& image, const Database& db, std::uint32_t past) {
        listInMap(image, db.table("cards").ownedPagesMap, past);
    }, "table 'cards' names page PAST (in the map of its pages)"},
    PastEndCase{"TablePagesWithRoom", [](auto& image, const Database& db, std::uint32_t past) {
        listInMap(image, db.table("ranked").freeSpaceMap, past);
    }, "table 'ranked' names page PAST (in the map of its pages with free room)"},
    PastEndCase{"LongValues", [](auto& image, const Database& db, std::uint32_t past) {
        const Table& cards = db.table("cards");
        listInMap(image, cards.columns[cards.columnIndex("Note")].longValuePagesMap, past);
    }, "table 'cards' names page PAST (in the map of the long values of column 'Note')"},
    PastEndCase{"IndexPages", [](auto& image, const Database& db, std::uint32_t past) {
        listInMap(image, db.table("ranked").indexes.at(0).usageMap, past);
    }, "table 'ranked' names page PAST (in the map of index 'RankIndex')"},
    PastEndCase{"IndexRoot", [](auto& image, const Database& db, std::uint32_t past) {
        const Index& index = db.table("ranked").indexes.at(0);
        std::uint8_t* tdef = tdefPage(image, tdefOf(db, "ranked"));
        namespace ri = format::realIndex;
        std::size_t patched = 0;
        for (std::size_t at = ri::RootPage; at + 4 <= PageSize; ++at) {
            if (format::u32(tdef + at) == index.rootPage &&
                format::u32(tdef + at - ri::RootPage + ri::UsageMap) == index.usageMap) {
                format::put32(tdef + at, past);
                ++patched;
            }
        }
        ASSERT_EQ(patched, 1u);
    }, "table 'ranked' names page PAST (the root of index 'RankIndex')"},
    PastEndCase{"DefinitionChain", [](auto& image, const Database& db, std::uint32_t past) {
        format::put32(tdefPage(image, tdefOf(db, "ranked")) + format::tdef::NextPage, past);
    }, "table 'ranked' names page PAST (a page of its definition)"},
    PastEndCase{"MapRow", [](auto& image, const Database& db, std::uint32_t past) {
        format::put32(tdefPage(image, tdefOf(db, "ranked")) + format::tdef::FreeSpacePages, format::rowPointer(past, 0));
    }, "table 'ranked' names page PAST (the page of the map of its pages with free room)"},
    PastEndCase{"SystemTable", [](auto& image, const Database&, std::uint32_t past) {
        std::uint8_t* tdef = tdefPage(image, format::catalog::TdefPage);
        listInMap(image, format::u32(tdef + format::tdef::OwnedPages), past);
    }, "table 'MSysObjects' names page PAST (in the map of its pages)"},
    PastEndCase{"GlobalMapBitmapPage", [](auto& image, const Database&, std::uint32_t past) {
        namespace um = format::usageMap;
        const auto row = pointedRow(image, format::rowPointer(um::GlobalMapPage, um::GlobalMapRow));
        std::fill(row.begin(), row.end(), std::uint8_t{0});
        row[0] = um::Reference;
        format::put32(row.data() + 1, past);
    }, "the global usage map (page 1) names page PAST (one of its bitmap pages)"}),
    [](const auto& testCase) { return testCase.param.name; });
// clang-format on

// The walk is made again when the file's size is not the one last found sound: a file cut short
// while open is refused at the next change, though an earlier change found it sound.
TEST(PageBounds, AFileCutShortWhileOpenIsRefusedAtTheNextChange) {
    std::vector<std::uint8_t> image = smallImage();
    const auto last = static_cast<std::uint32_t>(image.size() / PageSize - 1);
    auto owned = std::make_unique<MemoryFile>(image);
    MemoryFile& file = *owned;
    const auto db = Database::open(std::move(owned), "deck.mdb", OpenMode::ReadWrite);
    const Table& ranked = db->table("ranked");
    std::vector<std::pair<RowLocation, Value>> rows;
    for (auto cursor = db->scan(ranked); cursor.next();) {
        rows.emplace_back(cursor.location(), cursor.value(0));
    }
    ASSERT_EQ(rows.back().first.page, last) << "the last page should hold rows of ranked";
    db->setInteger(ranked, rows[0].first, 0, rows[0].second, 1, 150);

    file.truncate(std::uint64_t{last} * PageSize);
    const std::vector<std::uint8_t> cut = file.bytes();
    try {
        db->setInteger(ranked, rows[0].first, 0, rows[0].second, 1, 160);
        FAIL() << "the cut file was changed";
    } catch (const BadFileError& error) {
        EXPECT_EQ(std::string(error.what()), "deck.mdb: the card database is damaged: table 'ranked' names page " +
                                                 std::to_string(last) + " (in the map of its pages), past the end of " +
                                                 "the file (" + std::to_string(last) + " pages); it is not changed");
    }
    EXPECT_TRUE(file.bytes() == cut);
}

// ---------------------------------------------------------------------------------------------------
// 2 GB, in sparse files: only the pages written take room on the disk.

constexpr std::uint64_t TwoGigabytes = std::uint64_t{1} << 31;

TEST(FileSizeLimit, AFileOverTwoGigabytesIsNoCardDatabase) {
    testsupport::TempDir dir;
    const std::string path = dir.file("big.mdb");
    testing::writeBytes(path, smallImage());
    std::filesystem::resize_file(path, TwoGigabytes + PageSize);
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
        try {
            Database::open(path, mode);
            FAIL() << "the file was opened";
        } catch (const BadFileError& error) {
            EXPECT_EQ(std::string(error.what()), path + ": the file is larger than 2 GB, the most a Jet 4 file can be");
        }
    }
}

TEST(FileSizeLimit, AChangeThatWouldGrowTheFilePastTwoGigabytesWritesNothing) {
    testsupport::TempDir dir;
    const std::string path = dir.file("full.mdb");
    std::vector<std::uint8_t> image = smallImage();
    // The global map marks the pages past the end free as far as it reaches; in a file that has
    // grown over them they would be taken first. Here they are used, as every page past the map is.
    namespace um = format::usageMap;
    const auto globalMap = pointedRow(image, format::rowPointer(um::GlobalMapPage, um::GlobalMapRow));
    ASSERT_EQ(globalMap[0], um::Inline);
    ASSERT_EQ(format::u32(globalMap.data() + um::InlineStart), 0u);
    for (std::size_t page = image.size() / PageSize; um::InlineBitmap + page / 8 < globalMap.size(); ++page) {
        globalMap[um::InlineBitmap + page / 8] &= static_cast<std::uint8_t>(~(1u << (page % 8)));
    }
    testing::writeBytes(path, image);
    std::filesystem::resize_file(path, TwoGigabytes);
    const auto db = Database::open(path, OpenMode::ReadWrite);
    const Table& ranked = db->table("ranked");
    auto change = db->begin();
    std::string failure;
    // Rows of ranked fill its page within a few hundred rows; the next needs a page.
    for (std::int64_t id = 10; id < 2000 && failure.empty(); ++id) {
        try {
            change.insert(ranked, {Value::ofInteger(id), Value::ofInteger(id)});
        } catch (const Error& error) {
            failure = error.what();
        }
    }
    EXPECT_EQ(failure, path + ": the change would make the file larger than 2 GB, the most a Jet 4 file can be; it is "
                              "not made");
    EXPECT_THROW(change.commit(), Error);
    EXPECT_EQ(std::filesystem::file_size(path), TwoGigabytes);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    std::vector<std::uint8_t> head(image.size());
    {
        const auto file = openFile(path, path, FileAccess::ReadOnly);
        file->read(0, head);
    }
    EXPECT_TRUE(head == image) << "the file's pages were written";
}

} // namespace
} // namespace varzelun::jet
