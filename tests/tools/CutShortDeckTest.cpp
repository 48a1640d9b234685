// A deck cut short by its last page, which a table's usage map still names: every command that
// writes refuses with the message that names the file, the table and the page, and leaves every
// byte as it was (a page it appended would take the missing page's number, and the map would give
// it two owners); the commands that read go on; check says the deck is damaged.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"
#include "support/Files.h"

#include "jet/Database.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::tools {
namespace {

using testsupport::DeckPlan;
using testsupport::TempDir;

constexpr std::uintmax_t PageSize = 4096;

struct CutDeck {
    std::string path;
    std::string table;      // the table whose rows were on the page cut off
    std::uintmax_t pages{}; // left in the file
};

// A deck of ten cards with its last page cut off; that page held rows of `table`.
CutDeck cutDeck(const TempDir& dir) {
    CutDeck cut;
    cut.path = testsupport::writeDeck(dir.file("deck.mdb"), DeckPlan::basic(10));
    const std::uintmax_t size = std::filesystem::file_size(cut.path);
    cut.pages = size / PageSize - 1;
    {
        const auto database = jet::Database::open(cut.path, jet::OpenMode::ReadOnly);
        for (const std::string& name : database->tableNames()) {
            for (auto cursor = database->scan(database->table(name)); cursor.next();) {
                if (cursor.location().page == cut.pages) {
                    cut.table = name;
                }
            }
        }
    }
    std::filesystem::resize_file(cut.path, size - PageSize);
    return cut;
}

std::string damage(const CutDeck& cut) {
    return "table '" + cut.table + "' names page " + std::to_string(cut.pages) + " (in the map of its pages), " +
           "past the end of the file (" + std::to_string(cut.pages) + " pages)";
}

struct WriteCase {
    std::string name;
    std::vector<std::string> arguments; // DECK stands for the deck's path, WORDS for a word list's
    std::string end = "\n";             // the review's commands end it as the program's error box does
};

void PrintTo(const WriteCase& write, std::ostream* out) {
    *out << write.name;
}

class CutShortDeck : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CutShortDeck, IsNotChanged) {
    TempDir dir;
    const CutDeck cut = cutDeck(dir);
    ASSERT_EQ(cut.table, "payam") << "the last page should hold the messages";
    const std::string words = dir.file("words.csv");
    testsupport::writeText(words, "Word,meaning\nzeta,z\nword1,w\n");
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        arguments.push_back(argument == "DECK" ? cut.path : argument == "WORDS" ? words : argument);
    }
    const std::string before = testsupport::readFile(cut.path);

    const auto result = runDeck(arguments);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output, "varzelun-deck: " + cut.path + ": the card database is damaged: " + damage(cut) +
                                 "; it is not changed" + GetParam().end);
    EXPECT_TRUE(testsupport::readFile(cut.path) == before) << "the deck's bytes changed";
    EXPECT_FALSE(std::filesystem::exists(cut.path + "-journal"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, CutShortDeck, ::testing::Values(
    WriteCase{"add", {"add", "DECK", "--word", "zeta"}},
    WriteCase{"edit", {"edit", "DECK", "1", "--meaning", "other"}},
    WriteCase{"remove", {"remove", "DECK", "2"}},
    WriteCase{"import", {"import", "DECK", "--from", "WORDS"}},
    WriteCase{"importUpdating", {"import", "DECK", "--from", "WORDS", "--update"}},
    WriteCase{"set", {"set", "DECK", "book", "ID", "1", "ltime", "99"}},
    WriteCase{"review", {"review", "DECK", "RW"}, ".\n"},
    WriteCase{"renumber", {"renumber", "DECK", "--yes"}, ".\n"},
    WriteCase{"recover", {"recover", "DECK"}}),
    [](const auto& testCase) { return testCase.param.name; });
// clang-format on

TEST(CutShortDeckReads, GoOnAndCheckSaysItIsDamaged) {
    TempDir dir;
    const CutDeck cut = cutDeck(dir);
    const std::string before = testsupport::readFile(cut.path);

    const auto tables = runDeck({"tables", cut.path});
    EXPECT_EQ(tables.status, 0) << tables.output;
    EXPECT_EQ(tables.output, "book\nSetting\npayam\n");
    const auto due = runDeck({"due", cut.path});
    EXPECT_EQ(due.status, 0) << due.output;
    EXPECT_EQ(due.output.rfind("1\tword1\t1\n", 0), 0u) << due.output;
    const auto exported = runDeck({"export", cut.path, "book"});
    EXPECT_EQ(exported.status, 0) << exported.output;
    EXPECT_NE(exported.output.find("word10"), std::string::npos) << exported.output;

    const auto check = runDeck({"check", cut.path});
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(
        check.output.find("  - The card database is damaged: " + damage(cut) + ". No change can be made to it.\n"),
        std::string::npos)
        << check.output;
    EXPECT_TRUE(testsupport::readFile(cut.path) == before);
}

// The reference deck cut short by its last page, a page of the reference map of payam's pages: the
// scan of payam fails then, and check still names the damage it found before.
TEST(CutShortDeckReads, CheckSaysAReferenceDeckIsDamaged) {
    const std::filesystem::path fixture = std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures" / "deck-basic.mdb";
    if (!std::filesystem::is_regular_file(fixture)) {
        GTEST_SKIP() << "no reference deck at " << fixture;
    }
    TempDir dir;
    const std::string deck = testsupport::writableCopy(fixture.string(), dir.file("deck.mdb"));
    std::filesystem::resize_file(deck, std::filesystem::file_size(deck) - PageSize);
    const std::string before = testsupport::readFile(deck);

    const auto check = runDeck({"check", deck});
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find("  - The card database is damaged: table 'payam' names page 37 (a bitmap page of the "
                                "map of its pages), past the end of the file (37 pages). No change can be made to "
                                "it.\n"),
              std::string::npos)
        << check.output;
    EXPECT_TRUE(testsupport::readFile(deck) == before);
}

} // namespace
} // namespace varzelun::tools
