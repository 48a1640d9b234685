// Malformed files end in a clear error naming the file and the fault, never in a crash, a hang or
// a read out of bounds (the sanitizer build runs these too): hand-made corruptions of the small
// database, truncated and bit-flipped copies, writes to bit-flipped copies, and every finding of the
// fuzz targets.
#include "Format.h"
#include "FuzzHarness.h"
#include "JetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace varzelun::jet {
namespace {

using namespace testing;
using format::PageSize;

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return format::u16(b.data() + at);
}
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return format::u32(b.data() + at);
}
void putU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Where the small database keeps things.
struct Layout {
    std::uint32_t cardsTdef = 0;
    std::uint32_t cardsDataPage = 0;
    std::vector<std::size_t> chainRows; // offsets of LVAL rows that point to a next part
};

Layout layoutOf(const std::vector<std::uint8_t>& bytes) {
    Layout layout;
    const auto database = openImage(bytes);
    const Table& cards = database->table("cards");
    layout.cardsTdef = cards.tdefPage;
    auto cursor = database->scan(cards);
    cursor.next();
    layout.cardsDataPage = cursor.location().page;
    for (std::size_t page = 1; page < bytes.size() / PageSize; ++page) {
        const std::size_t base = page * PageSize;
        if (bytes[base] != format::page::TypeData || u32At(bytes, base + 4) != format::page::LvalOwner) {
            continue;
        }
        for (std::size_t row = 0; row < u16At(bytes, base + 12); ++row) {
            const std::size_t start = base + (u16At(bytes, base + 14 + 2 * row) & format::page::OffsetMask);
            if (u32At(bytes, start) != 0) {
                layout.chainRows.push_back(start);
            }
        }
    }
    return layout;
}

struct CorruptionCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&, const Layout&)> corrupt;
    std::string message; // expected to appear in the error
};

class Corruption : public ::testing::TestWithParam<CorruptionCase> {};

TEST_P(Corruption, EndsInAnErrorNamingTheFault) {
    auto bytes = smallImage();
    const Layout layout = layoutOf(bytes);
    GetParam().corrupt(bytes, layout);
    try {
        const auto database = openImage(bytes, OpenMode::ReadOnly);
        for (const auto& name : database->tableNames()) {
            dumpTable(*database, name);
        }
        FAIL() << "read without complaint";
    } catch (const BadFileError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("image.mdb: ", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Corruption, ::testing::Values(
    CorruptionCase{"RowOffsetPastPageEnd", [](auto& b, const Layout& l) {
        putU16(b, l.cardsDataPage * PageSize + 14, 0x1FFF); }, "the row's bounds are out of range"},
    CorruptionCase{"ImpossibleRowCount", [](auto& b, const Layout& l) {
        putU16(b, l.cardsDataPage * PageSize + 12, 300); }, "claims 300 rows"},
    CorruptionCase{"LongValueChainLoops", [](auto& b, const Layout& l) {
        for (std::size_t row : l.chainRows) {
            const std::size_t page = row / PageSize;
            // Point the part at the first row of its own page, which is part of a chain too.
            putU32(b, row, static_cast<std::uint32_t>(page << 8));
        } }, "long value"},
    CorruptionCase{"DefinitionChainLoops", [](auto& b, const Layout& l) {
        putU32(b, l.cardsTdef * PageSize + 4, l.cardsTdef); }, "has a page chain that loops"},
    CorruptionCase{"DefinitionOnWrongPageType", [](auto& b, const Layout& l) {
        b[l.cardsTdef * PageSize] = 0x04; }, "which is not a table definition page"},
    CorruptionCase{"UsageMapOutsideFile", [](auto& b, const Layout& l) {
        putU32(b, l.cardsTdef * PageSize + 0x37, 0xFFFFFF00u); }, "outside the file"},
    CorruptionCase{"DefinitionCutShort", [](auto& b, const Layout& l) {
        putU16(b, l.cardsTdef * PageSize + 0x2D, 200); }, "is cut short"},
    CorruptionCase{"CatalogColumnsMissing", [](auto& b, const Layout&) {
        putU16(b, 2 * PageSize + 0x2D, 0); }, "the definition of table 'MSysObjects'"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(HostileInput, TruncatedCopiesAreRejectedOrRead) {
    const auto bytes = smallImage();
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, PageSize - 1, PageSize, PageSize + 100, 3 * PageSize,
                             bytes.size() / 2, bytes.size() - PageSize, bytes.size() - 1}) {
        EXPECT_NO_THROW(fuzz::openAndScan(bytes.data(), std::min(size, bytes.size()))) << size;
    }
}

TEST(HostileInput, BitFlippedCopiesAreRejectedOrRead) {
    const auto original = smallImage();
    std::size_t read = 0;
    std::size_t rejected = 0;
    for (std::size_t offset = PageSize; offset < original.size(); offset += 211) {
        auto bytes = original;
        bytes[offset] ^= static_cast<std::uint8_t>(1u << (offset % 8));
        // Either every value reads, or the engine refuses the file with an error that names it.
        try {
            const auto database = Database::open(std::make_unique<MemoryFile>(bytes, false, "mutant.mdb"), "mutant.mdb",
                                                 OpenMode::ReadOnly);
            for (const std::string& name : database->tableNames()) {
                const Table& table = database->table(name);
                for (auto cursor = database->scan(table); cursor.next();) {
                    for (std::size_t i = 0; i < table.columns.size(); ++i) {
                        cursor.value(i);
                    }
                }
            }
            ++read;
        } catch (const BadFileError& error) {
            EXPECT_TRUE(std::string_view(error.what()).starts_with("mutant.mdb: ")) << error.what();
            ++rejected;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "offset " << offset << ": not the file's error: " << error.what();
        }
        // The fuzz target's whole work, the update on a writable copy included, throws nothing else.
        EXPECT_NO_THROW(fuzz::openAndScan(bytes.data(), bytes.size())) << "offset " << offset;
    }
    EXPECT_GT(read, 0u);
    EXPECT_GT(rejected, 0u);
}

// Writes of every kind to bit-flipped copies end in a clean error or in a file that still reads (if
// the copy read before them).
TEST(HostileInput, WritesToBitFlippedCopiesLeaveThemReadable) {
    const auto original = smallImage();
    ASSERT_EQ(original.size() % PageSize, 0u);
    // Table "cards": row 1's Word, a row added, a commit, row 2 deleted, ltime of rows 0-2 in place,
    // row 0 looked up by row 3's ID and its Note changed, a memo of one long-value row.
    const std::vector<std::uint8_t> writes = {1, 0, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, //
                                              4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0,  0, 0, 0, //
                                              3, 0, 0, 2, 1, 0, 0, 0, 5, 0, 0, 5, 3,  0, 0, 0, //
                                              1, 0, 4, 5, 0, 4, 0, 0};
    for (std::size_t offset = PageSize; offset <= original.size(); offset += 223) {
        auto bytes = original;
        if (offset < original.size()) {
            bytes[offset] ^= static_cast<std::uint8_t>(1u << (offset % 8));
        }
        bytes.insert(bytes.end(), writes.begin(), writes.end());
        EXPECT_NO_THROW(fuzz::applyWriteSequence(bytes.data(), bytes.size())) << "offset " << offset;
    }
}

// Every input the fuzz targets ever found a fault with, each given to both.
TEST(HostileInput, FuzzFindingsStayFixed) {
    const std::filesystem::path folder = VARZELUN_FUZZ_REGRESSIONS_DIR;
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') {
            continue;
        }
        const auto bytes = readBytes(entry.path().string());
        EXPECT_NO_THROW(fuzz::openAndScan(bytes.data(), bytes.size())) << entry.path();
        EXPECT_NO_THROW(fuzz::applyWriteSequence(bytes.data(), bytes.size())) << entry.path();
        ++replayed;
    }
    if (replayed == 0) {
        GTEST_SKIP() << "the fuzz targets have no finding to replay in " << folder;
    }
}

} // namespace
} // namespace varzelun::jet
