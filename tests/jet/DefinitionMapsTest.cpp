// The usage maps a table definition names, as the engine reads them once with the definition: the
// table's free-space map and each Memo column's maps of its long-value pages, on a reference file
// whose memo values fill long-value pages of their own.
#include "JetTestSupport.h"
#include "UsageMaps.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace varzelun::jet {
namespace {

using namespace testing;

TEST(DefinitionMaps, ListTheTablesPagesWithRoomAndEachMemoColumnsPages) {
    if (sharedDir().empty()) {
        GTEST_SKIP() << "the shared fixtures are not present (VARZELUN_SHARED_DIR)";
    }
    const std::string path = sharedDir() + "/fixtures/deck-memo.mdb";
    const auto database = Database::open(path, OpenMode::ReadOnly);
    const Table& book = database->table("book");
    const Image image = readBytes(path);
    const auto owned = mapPages(image, book.ownedPagesMap);
    const auto withRoom = mapPages(image, book.freeSpaceMap);
    EXPECT_FALSE(withRoom.empty());
    EXPECT_TRUE(std::includes(owned.begin(), owned.end(), withRoom.begin(), withRoom.end()));

    std::set<std::uint32_t> longValuePages;
    for (std::uint32_t page = 1; page < image.size() / 4096; ++page) {
        const std::uint8_t* bytes = image.data() + std::size_t{page} * 4096;
        if (bytes[0] == 0x01 && bytes[4] == 'L' && bytes[5] == 'V' && bytes[6] == 'A' && bytes[7] == 'L') {
            longValuePages.insert(page);
        }
    }
    ASSERT_FALSE(longValuePages.empty());
    std::set<std::uint32_t> listed;
    for (const Column& column : book.columns) {
        SCOPED_TRACE(column.name);
        if (column.type != ColumnType::Memo) {
            EXPECT_EQ(column.longValuePagesMap, 0u);
            EXPECT_EQ(column.longValueFreeSpaceMap, 0u);
            continue;
        }
        ASSERT_NE(column.longValuePagesMap, 0u);
        ASSERT_NE(column.longValueFreeSpaceMap, 0u);
        const auto pages = mapPages(image, column.longValuePagesMap);
        const auto free = mapPages(image, column.longValueFreeSpaceMap);
        EXPECT_TRUE(std::includes(longValuePages.begin(), longValuePages.end(), pages.begin(), pages.end()));
        EXPECT_TRUE(std::includes(pages.begin(), pages.end(), free.begin(), free.end()));
        listed.insert(pages.begin(), pages.end());
    }
    // The rest hold the catalog's properties.
    EXPECT_EQ(listed.size(), longValuePages.size() - 2);
    EXPECT_EQ(mapProblems(path), std::vector<std::string>{}) << "no page belongs to two columns";
}

} // namespace
} // namespace varzelun::jet
