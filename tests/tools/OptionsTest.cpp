// The options of create, import, add, edit and remove, which one parser reads: a value after the
// option or after "=", flags without a value, and wrong usage named in the first line of the output
// (status 2) before any file is opened.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varzelun::tools {
namespace {

// Runs the tool with wrong and right options and checks what it prints. Each wrong-usage row pairs
// an argument list with the message it must cause; one parameterized test puts real paths in for
// the placeholders, runs the command and compares its status and first line. No file is made for
// these rows, so the complaint has to come from the arguments alone. A separate test creates two
// decks from one word list, one with each way of writing a value, compares their settings, and
// then adds a card to the first.
struct WrongUsage {
    const char* name;
    std::vector<std::string> arguments; // DECK and WORDS stand for files that need not exist
    std::string message;                // the first line, after "varzelun-deck: "
    // GoogleTest finds this overload through the argument's type and uses it to print the
    // parameter; without it a failure would show the struct as raw bytes.
    friend void PrintTo(const WrongUsage& usage, std::ostream* out) { *out << usage.name; }
};

class Options : public ::testing::TestWithParam<WrongUsage> {
protected:
    // GoogleTest builds a new fixture object for each row, so no row sees files left by another.
    testsupport::TempDir m_dir;
};

TEST_P(Options, WrongUsageIsNamedFirst) {
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        // Only an argument that is the whole placeholder is replaced. In CreateFlagWithValue,
        // "--from=WORDS" goes to the tool unchanged, which does no harm because --force=yes must
        // be refused before any list is opened.
        arguments.push_back(argument == "DECK"    ? m_dir.file("deck.mdb")
                            : argument == "WORDS" ? m_dir.file("words.csv")
                                                  : argument);
    }
    const CommandResult result = runDeck(arguments);
    EXPECT_EQ(result.status, 2) << result.output;
    // Without a newline, find gives npos and substr keeps the whole output, so a message of one
    // unfinished line still compares. Lines after the first are not checked.
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "varzelun-deck: " + GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, Options, ::testing::Values(
    WrongUsage{"CreateValueMissing",    {"create", "DECK", "--from"}, "--from needs a value"},
    WrongUsage{"CreateFlagWithValue",   {"create", "DECK", "--from=WORDS", "--force=yes"}, "--force takes no value"},
    WrongUsage{"CreateUnknownOption",   {"create", "DECK", "--from", "WORDS", "--colour=red"}, "unknown option --colour"},
    WrongUsage{"CreateNoDeck",          {"create", "--from", "WORDS"}, "missing the deck's file name"},
    WrongUsage{"CreateTwoDecks",        {"create", "DECK", "DECK", "--from", "WORDS"}, "more than one deck file named"},
    WrongUsage{"CreateNoList",          {"create", "DECK", "--batch", "7"}, "missing --from WORDS"},
    WrongUsage{"CreateBatchAfterEquals", {"create", "DECK", "--from", "WORDS", "--batch=0"}, "--batch takes a whole number from 1 to 1000000, not '0'"},
    WrongUsage{"CreateCycleTime",       {"create", "DECK", "--cycle-time", "ten", "--from", "WORDS"}, "--cycle-time takes a whole number from 0 to 71582, not 'ten'"},
    WrongUsage{"ImportEmptyList",       {"import", "DECK", "--from="}, "missing --from WORDS"},
    WrongUsage{"ImportValueMissing",    {"import", "DECK", "--from"}, "--from needs a value"},
    WrongUsage{"ImportFlagWithValue",   {"import", "DECK", "--from", "WORDS", "--update=1"}, "--update takes no value"},
    WrongUsage{"ImportOtherCommands",   {"import", "DECK", "--from", "WORDS", "--force"}, "unknown option --force"},
    WrongUsage{"ImportTwoDecks",        {"import", "DECK", "WORDS", "--from", "WORDS"}, "more than one deck file named"},
    WrongUsage{"CreateUnknownColumn",   {"create", "DECK", "--from", "WORDS", "--columns", "Word,colour"}, "--columns: unknown column 'colour' in the column map (the columns are Word, meaning, synonym, difinition, antonym, ID, ltime and - for none)"},
    WrongUsage{"ImportColumnsNoWord",   {"import", "DECK", "--from", "WORDS", "--columns=-,meaning"}, "--columns: the column map names no Word"},
    WrongUsage{"ImportBadSeparator",    {"import", "DECK", "--from", "WORDS", "--separator", "colon"}, "--separator takes comma, semicolon, tab or one character, not 'colon'"},
    WrongUsage{"DuplicatesNoDeck",      {"duplicates"}, "missing arguments"},
    WrongUsage{"AddValueMissing",       {"add", "DECK", "--word"}, "--word needs a value"},
    WrongUsage{"AddLtimeAfterEquals",   {"add", "DECK", "--ltime=x", "--word", "w"}, "--ltime takes a whole number from -2147483648 to 2147483647, not 'x'"},
    WrongUsage{"AddUnknownOption",      {"add", "DECK", "--colour", "red", "--word", "w"}, "unknown option --colour"},
    WrongUsage{"AddNoWord",             {"add", "DECK", "--meaning=m"}, "missing --word WORD"},
    WrongUsage{"EditUnknownLastOption", {"edit", "DECK", "1", "--colour"}, "unknown option --colour"},
    WrongUsage{"EditNoId",              {"edit", "DECK", "--word", "w"}, "give the deck's file name and one card's ID"},
    WrongUsage{"RemoveUnknownOption",   {"remove", "DECK", "1", "--all=yes"}, "unknown option --all"},
    WrongUsage{"RemoveNoId",            {"remove", "DECK"}, "missing the IDs of the cards to remove"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

// Both forms of an option's value give the same result.
TEST(OptionValues, AfterTheOptionOrAfterEquals) {
    testsupport::TempDir dir;
    // The temporary stream closes at the end of this statement, so the list is fully on disk
    // before the tool reads it.
    std::ofstream(dir.file("words.csv"), std::ios::binary) << "Word,meaning\nalpha,first\nbeta,second\n";
    const auto spaced =
        runDeck({"create", dir.file("a.mdb"), "--from", dir.file("words.csv"), "--name", "Deck", "--batch", "7"});
    const auto joined =
        runDeck({"create", dir.file("b.mdb"), "--from=" + dir.file("words.csv"), "--name=Deck", "--batch=7"});
    // Both decks must exist before they are compared, so a failed create ends the test here.
    ASSERT_EQ(spaced.status, 0) << spaced.output;
    ASSERT_EQ(joined.status, 0) << joined.output;
    EXPECT_EQ(runDeck({"export", dir.file("a.mdb"), "Setting"}).output,
              runDeck({"export", dir.file("b.mdb"), "Setting"}).output);
    // Equal exports alone would also pass if both forms were ignored, so this pins the row itself:
    // Deck and 7 come from the options, while 20 and 45 were given by neither command.
    EXPECT_NE(runDeck({"export", dir.file("a.mdb"), "Setting"}).output.find("\"Deck\",20,7,45"), std::string::npos);

    // Mixes both forms in one command, and "-4" shows that a value after "=" may start with a
    // dash.
    const auto added = runDeck({"add", dir.file("a.mdb"), "--word=gamma", "--meaning", "third", "--ltime=-4"});
    ASSERT_EQ(added.status, 0) << added.output;
    const auto book = runDeck({"export", dir.file("a.mdb"), "book"}).output;
    // The match needs the three values side by side in the export's column order, with text quoted
    // and the number bare.
    EXPECT_NE(book.find("\"gamma\",-4,\"third\""), std::string::npos) << book;
}

} // namespace
} // namespace varzelun::tools
