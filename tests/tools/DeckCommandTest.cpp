// varzelun-deck tables, schema, export and set as a user runs them, on a deck written by the
// project's writer: output formats, CSV quoting, exit statuses and error lines.
#include "support/Csv.h"
#include "support/DeckBuilder.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace varzelun::tools {
namespace {

using namespace ::testing;
using testsupport::CsvRecord;
using testsupport::DeckPlan;
using testsupport::parseCsv;
using testsupport::ProcessResult;
using testsupport::runProcess;
using testsupport::TempDir;

// The program under test. The build has to define the macro; the string goes first in every
// command line here, because runProcess is given the program together with its arguments.
const std::string Deck = VARZELUN_DECK;

// Each test gets a fresh fixture object and so a newly written deck, which is why SetChangesOneRow
// can alter its file without the other tests noticing.
class DeckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // cards[n] comes out as record n + 1 of the export, since record 0 is the header: the
        // ltime set through cards[2] is read back as records[3][2].
        DeckPlan plan = DeckPlan::basic(3);
        // Comma and quotes in one value: the comma forces the field into quotes, and then the
        // inner quotes have to be doubled.
        plan.cards[0].word = "comma, \"quote\"";
        plan.cards[0].meaning = "line\r\nbreak";
        plan.cards[1].synonym = "";              // an empty text...
        plan.cards[1].difinition = std::nullopt; // ...and a null
        plan.cards[2].ltime = -42;
        m_path = testsupport::writeDeck(m_dir.file("deck.mdb"), plan);
    }
    TempDir m_dir;
    std::string m_path;
};

TEST_F(DeckCommand, TablesAndSchema) {
    auto result = runProcess({Deck, "tables", m_path});
    EXPECT_EQ(result.status, 0) << result.error;
    // The order is part of the check, and it is not alphabetical, so sorting the list would fail
    // here.
    EXPECT_EQ(result.output, "book\nSetting\npayam\n");

    // The table is asked for as BOOK but printed as book: names match without regard to case, and
    // the output keeps the deck's own spelling.
    result = runProcess({Deck, "schema", m_path, "BOOK"});
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(result.output, "table book\n"
                             "  column ID Long 4 auto-number\n"
                             "  column Word Text 255 characters\n"
                             "  column ltime Long 4\n"
                             "  column meaning Text 255 characters\n"
                             "  column synonym Text 255 characters\n"
                             "  column difinition Text 255 characters\n"
                             "  column antonym Text 255 characters\n"
                             "  index PrimaryKey (ID) primary key, unique\n");
}

TEST_F(DeckCommand, ExportQuotesOnlyWhereNeededAndKeepsEmptyApartFromNull) {
    const auto result = runProcess({Deck, "export", m_path, "book"});
    ASSERT_EQ(result.status, 0) << result.error;
    const auto records = parseCsv(result.output);
    // The header and three cards. This has to be an ASSERT, because the lines below index up to
    // records[3].
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], (CsvRecord{"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"}));
    EXPECT_EQ(records[1][1], "comma, \"quote\"");
    EXPECT_EQ(records[1][3], "line\r\nbreak");
    // Compared as an optional holding "", so a null in this field fails; together with the next
    // line it shows that the two survive the export as different things.
    EXPECT_EQ(records[2][4], std::optional<std::string>(""));
    EXPECT_EQ(records[2][5], std::nullopt);
    EXPECT_EQ(records[3][2], "-42");
    // Looks at the raw output, because parseCsv has already undone the quoting: comma, "quote"
    // must be written as "comma, ""quote""".
    EXPECT_NE(result.output.find("\"comma, \"\"quote\"\"\""), std::string::npos);
    // rfind from position 0 can only match at the very start, so this is a starts-with test; it
    // also pins the unquoted names and the CR LF line end.
    EXPECT_EQ(result.output.rfind("ID,Word,ltime,meaning,synonym,difinition,antonym\r\n", 0), 0u);
}

TEST_F(DeckCommand, SetChangesOneRow) {
    // Column names match in any case here too, and the plus sign is accepted on input but not
    // stored: +17 is exported as 17.
    auto result = runProcess({Deck, "set", m_path, "book", "id", "2", "LTIME", "+17"});
    ASSERT_EQ(result.status, 0) << result.error;
    // Success is silent.
    EXPECT_EQ(result.output, "");
    result = runProcess({Deck, "export", m_path, "book"});
    const auto records = parseCsv(result.output);
    EXPECT_EQ(records[2][2], "17");
    // The row before the changed one still has its ltime of 1.
    EXPECT_EQ(records[1][2], "1");
}

struct FailureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char* name;
    std::vector<std::string> arguments; // "FILE" stands for the deck's path
    // 2 for a command line that is wrong in itself, 1 for a well-formed command that fails on its
    // file or values.
    int status;
    std::string error; // "FILE" as above; for status 2 only the first line
};

// DeckCommand already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DeckFailure : public DeckCommand, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeckFailure, ReportsOneLineAndTheStatus) {
    std::vector<std::string> argv{Deck};
    for (const std::string& argument : GetParam().arguments) {
        // Only an argument that is exactly FILE is replaced, not one that merely contains it.
        argv.push_back(argument == "FILE" ? m_path : argument);
    }
    const auto result = runProcess(argv);
    EXPECT_EQ(result.status, GetParam().status);
    std::string expected = GetParam().error;
    // One replacement is enough, as no expected message names the deck twice; 4 is the length of
    // FILE.
    if (const auto at = expected.find("FILE"); at != std::string::npos) {
        expected.replace(at, 4, m_path);
    }
    if (GetParam().status == 2) {
        // Cuts after the first newline and keeps it. Without a newline, npos + 1 wraps to 0 and
        // the cut is empty, which cannot equal an expected line.
        EXPECT_EQ(result.error.substr(0, result.error.find('\n') + 1), expected);
    } else {
        // With status 1 the whole error text is compared, so a second line or an added usage text
        // fails.
        EXPECT_EQ(result.error, expected);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DeckFailure, ::testing::Values(
    FailureCase{"NoCommand", {}, 2, "usage: varzelun-deck COMMAND ARGUMENTS\n"},
    FailureCase{"UnknownCommand", {"frobnicate"}, 2, "varzelun-deck: unknown command 'frobnicate'\n"},
    FailureCase{"MissingArgument", {"export", "FILE"}, 2, "varzelun-deck: missing arguments\n"},
    FailureCase{"TooManyArguments", {"tables", "FILE", "x"}, 2, "varzelun-deck: too many arguments\n"},
    FailureCase{"MissingFile", {"tables", "/nonexistent.mdb"}, 1,
                "varzelun-deck: /nonexistent.mdb: cannot open the file: No such file or directory\n"},
    FailureCase{"MissingTable", {"export", "FILE", "cards"}, 1, "varzelun-deck: FILE: no table 'cards'\n"},
    FailureCase{"MissingColumn", {"set", "FILE", "book", "ID", "1", "due", "3"}, 1,
                "varzelun-deck: FILE: table 'book' has no column 'due'\n"},
    FailureCase{"NotAnInteger", {"set", "FILE", "book", "ID", "1", "ltime", "3x"}, 1,
                "varzelun-deck: FILE: '3x' is not an integer (nor NULL)\n"},
    FailureCase{"NoSuchRow", {"set", "FILE", "book", "ID", "99", "ltime", "3"}, 1,
                "varzelun-deck: FILE: table 'book' has no row with ID 99\n"},
    FailureCase{"TextColumn", {"set", "FILE", "book", "ID", "1", "Word", "3"}, 1,
                "varzelun-deck: FILE: column 'Word' of table 'book' is Text; only Byte, Integer and Long columns can "
                "be changed in place\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(DeckCommandFile, NotAJetDatabase) {
    TempDir dir;
    const std::string path = dir.file("notes.mdb");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Long enough that the refusal has to come from the contents and not from an empty or very
    // short file.
    const std::string text(8192, 'x');
    std::fwrite(text.data(), 1, text.size(), file);
    // Closing flushes the buffered bytes, which must be on disk before the other process opens the
    // file.
    std::fclose(file);
    const auto result = runProcess({Deck, "tables", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error, "varzelun-deck: " + path + ": not a Jet database\n");
}

} // namespace
} // namespace varzelun::tools
