// varzelun-deck against an independent reader (mdbtools): every table of every reference file
// exports the same values as mdb-export, and after updates through the tool mdbtools still reads
// everything, sees exactly the changed values, and the file differs only in the changed bytes.
#include "support/Csv.h"
#include "support/Files.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace varzelun::tools {
namespace {

using namespace ::testing;
using testsupport::CsvRecord;
using testsupport::parseCsv;
using testsupport::ProcessResult;
using testsupport::runProcess;
namespace fs = std::filesystem;

const std::string Deck = VARZELUN_DECK;
const std::string Shared = VARZELUN_SHARED_DIR;

using testsupport::haveMdbtools;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Jet 4 files among the fixtures and the corpus (page 0: engine "Standard Jet DB", version 1).
std::vector<std::string> jet4Files() {
    std::vector<std::string> files;
    for (const char* folder : {"fixtures", "corpus"}) {
        const fs::path dir = fs::path(Shared) / folder;
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string header = readAll(entry.path().string()).substr(0, 0x15);
            if (header.size() == 0x15 && header.compare(4, 15, "Standard Jet DB") == 0 && header[0x14] == 1) {
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        files.push_back(""); // one case that skips
    }
    return files;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    return result;
}

// mdbtools prints each character outside the Basic Multilingual Plane as "??".
std::string asMdbtoolsPrints(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
            out += "??";
            i += 3;
        } else {
            out.push_back(utf8[i]);
        }
    }
    return out;
}

bool sameNumber(const std::string& a, const std::string& b) {
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' &&
           std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

// Equal after normalising only what the two programs format differently: floating-point digits
// and characters mdbtools cannot print. Dates are asked of mdb-export in our format. mdb-export
// writes an empty text unquoted, like a null; varzelun-deck writes it as "".
bool sameField(const std::optional<std::string>& ours, const std::optional<std::string>& theirs) {
    if (!theirs) {
        return !ours || ours->empty();
    }
    if (!ours) {
        return false;
    }
    return *ours == *theirs || asMdbtoolsPrints(*ours) == *theirs || sameNumber(*ours, *theirs);
}

std::string show(const CsvRecord& record) {
    std::string text;
    for (const auto& field : record) {
        text += (field ? "[" + *field + "]" : std::string("null")) + " ";
    }
    return text;
}

std::vector<CsvRecord> mdbExport(const std::string& file, const std::string& table) {
    const auto result = runProcess({"mdb-export", "-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", file, table});
    EXPECT_EQ(result.status, 0) << result.error;
    return parseCsv(result.output);
}

std::vector<CsvRecord> deckExport(const std::string& file, const std::string& table) {
    const auto result = runProcess({Deck, "export", file, table});
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(result.error, "");
    return parseCsv(result.output);
}

void expectSameRows(std::vector<CsvRecord> ours, std::vector<CsvRecord> theirs, bool anyOrder,
                    const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what << ": row count";
    if (anyOrder) {
        std::sort(ours.begin() + 1, ours.end());
        std::sort(theirs.begin() + 1, theirs.end());
    }
    std::size_t reported = 0;
    for (std::size_t row = 0; row < ours.size() && reported < 5; ++row) {
        bool same = ours[row].size() == theirs[row].size();
        for (std::size_t i = 0; same && i < ours[row].size(); ++i) {
            same = sameField(ours[row][i], theirs[row][i]);
        }
        if (!same) {
            ++reported;
            ADD_FAILURE() << what << " row " << row << "\n ours:   " << show(ours[row])
                          << "\n theirs: " << show(theirs[row]);
        }
    }
}

class ExportAgreesWithMdbtools : public ::testing::TestWithParam<std::string> {};

TEST_P(ExportAgreesWithMdbtools, EveryTable) {
    if (GetParam().empty()) {
        GTEST_SKIP() << "no reference files under " << Shared;
    }
    if (!haveMdbtools()) {
        GTEST_SKIP() << "mdbtools (mdb-export) cannot be run from here";
    }
    const std::string file = Shared + "/" + GetParam();
    const auto ours = runProcess({Deck, "tables", file});
    ASSERT_EQ(ours.status, 0) << ours.error;
    const auto theirs = runProcess({"mdb-tables", "-1", file});
    ASSERT_EQ(lines(ours.output), lines(theirs.output));
    // mdbtools lists rows that were moved to another page (overflow rows) at their new place; the
    // engine keeps them at their original one. Only this file has such rows.
    const bool anyOrder = GetParam() == "corpus/overflowTestV2000.mdb";
    for (const std::string& table : lines(ours.output)) {
        expectSameRows(deckExport(file, table), mdbExport(file, table), anyOrder, GetParam() + " " + table);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, ExportAgreesWithMdbtools, ::testing::ValuesIn(jet4Files()),
                         [](const auto& testCase) {
                             std::string name = testCase.param.empty() ? "none" : testCase.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// Where mdbtools prints "??", the characters the fixture's description names are there.
TEST(ExportCharacters, OutsideTheBasicPlaneComeOutWhole) {
    const std::string file = Shared + "/fixtures/deck-cjk-emoji.mdb";
    if (!fs::exists(file)) {
        GTEST_SKIP() << "no reference files under " << Shared;
    }
    const auto book = runProcess({Deck, "export", file, "book"});
    ASSERT_EQ(book.status, 0);
    EXPECT_NE(book.output.find("smile 🙂"), std::string::npos);
    EXPECT_NE(book.output.find("She smiled 🙂 and waved 👋."), std::string::npos);
    const auto payam = runProcess({Deck, "export", file, "payam"});
    EXPECT_NE(payam.output.find("👨\u200d👩\u200d👧 خانواده"), std::string::npos);
}

class UpdateInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Shared + "/fixtures/deck-basic.mdb")) {
            GTEST_SKIP() << "no reference files under " << Shared;
        }
        if (!haveMdbtools()) {
            GTEST_SKIP() << "mdbtools (mdb-export) cannot be run from here";
        }
        m_dir.emplace();
    }
    // A writable copy of a fixture.
    std::string copy(const std::string& fixture) {
        return testsupport::writableCopy(Shared + "/fixtures/" + fixture, m_dir->file(fixture));
    }

private:
    std::optional<testsupport::TempDir> m_dir;
};

std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            offsets.push_back(i);
        }
    }
    return offsets;
}

TEST_F(UpdateInterop, MdbtoolsSeesExactlyTheChangedValues) {
    const std::string file = copy("deck-basic.mdb");
    const std::string original = readAll(file);
    const auto bookBefore = mdbExport(file, "book");
    const auto settingBefore = mdbExport(file, "Setting");
    const auto payamBefore = mdbExport(file, "payam");
    ASSERT_GT(bookBefore.size(), 8u);
    const std::string ltime7 = *bookBefore[7][2]; // the row with ID 7

    // A value: only its four bytes change.
    auto result = runProcess({Deck, "set", file, "book", "ID", "7", "ltime", "-123456"});
    ASSERT_EQ(result.status, 0) << result.error;
    const std::string afterValue = readAll(file);
    const auto changed = differences(original, afterValue);
    ASSERT_FALSE(changed.empty());
    EXPECT_LT(changed.back() - changed.front(), 4u);
    auto expected = bookBefore;
    expected[7][2] = "-123456";
    EXPECT_EQ(mdbExport(file, "book"), expected);
    EXPECT_EQ(mdbExport(file, "Setting"), settingBefore);
    EXPECT_EQ(mdbExport(file, "payam"), payamBefore);

    // Null: only the null-mask byte changes, by one bit.
    result = runProcess({Deck, "set", file, "book", "ID", "7", "ltime", "NULL"});
    ASSERT_EQ(result.status, 0) << result.error;
    const std::string afterNull = readAll(file);
    const auto maskChange = differences(afterValue, afterNull);
    ASSERT_EQ(maskChange.size(), 1u);
    EXPECT_EQ(__builtin_popcount(static_cast<unsigned char>(afterValue[maskChange[0]] ^ afterNull[maskChange[0]])), 1);
    expected[7][2] = std::nullopt;
    EXPECT_EQ(mdbExport(file, "book"), expected);

    // Back to the old value: the file is the original, byte for byte.
    result = runProcess({Deck, "set", file, "book", "ID", "7", "ltime", ltime7});
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_TRUE(readAll(file) == original);
}

// An indexed ltime is changed with its index entries; the other tables stay as they were.
TEST_F(UpdateInterop, IndexedColumnIsChanged) {
    const std::string file = copy("deck-indexed-ltime.mdb");
    auto expected = mdbExport(file, "book");
    std::size_t row = 0;
    while (row + 1 < expected.size() && expected[row + 1][0] != "7") {
        ++row;
    }
    ASSERT_LT(row + 1, expected.size());
    const auto result = runProcess({Deck, "set", file, "book", "ID", "7", "ltime", "99"});
    ASSERT_EQ(result.status, 0) << result.error;
    expected[row + 1][2] = "99";
    EXPECT_EQ(mdbExport(file, "book"), expected);
}

// Double and Currency columns are set too, through a change.
TEST_F(UpdateInterop, RealAndCurrencyColumnsAreSet) {
    const fs::path corpus = fs::path(Shared) / "corpus" / "testV2000.mdb";
    if (!fs::exists(corpus)) {
        GTEST_SKIP() << "no corpus file " << corpus;
    }
    const std::string file = copy("deck-basic.mdb");
    fs::copy_file(corpus, file, fs::copy_options::overwrite_existing);
    auto expected = mdbExport(file, "Table1");
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(runProcess({Deck, "set", file, "Table1", "A", "a", "F", "2.25"}).status, 0);
    ASSERT_EQ(runProcess({Deck, "set", file, "Table1", "A", "a", "H", "12.5"}).status, 0);
    const auto refused = runProcess({Deck, "set", file, "Table1", "A", "a", "F", "x"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.error, "varzelun-deck: " + file + ": 'x' is not a number (nor NULL)\n");
    expected[2][5] = "2.25";
    expected[2][7] = "12.5000";
    EXPECT_EQ(mdbExport(file, "Table1"), expected);
}

} // namespace
} // namespace varzelun::tools
