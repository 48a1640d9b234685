// `varzelun-deck add`, `edit`, `remove` and `import`, run as the user runs them on decks without
// indexes (the engine writes those today), read back by the tool's export, by mdbtools and by the
// independent Jet reader (the oracle), which also checks the whole file after each command. Every
// refusal leaves the file byte for byte as it was.
#include "OracleSupport.h"
#include "PlainDeck.h"
#include "ToolRunner.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace varzelun::tools {
namespace {

using jet::testing::oracleUnavailable;
using jet::testing::runOracle;
using testsupport::parseCsv;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeText;
using Records = std::vector<testsupport::CsvRecord>;
// Stands for a field without a value in the expected records; a CsvRecord keeps it apart from an
// empty text.
const std::optional<std::string> Null = std::nullopt;

// Reads the deck back through the tool itself. The status check is an EXPECT because ASSERT cannot
// be used in a function that returns a value; a failed export is reported and the caller's
// comparison then fails as well.
Records exportBook(const std::string& deck) {
    const auto exported = runDeck({"export", deck, "book"});
    EXPECT_EQ(exported.status, 0) << exported.output;
    return parseCsv(exported.output);
}

// ID, Word and ltime of every card as mdb-export reads them, sorted by ID.
Records mdbtoolsCards(const std::string& deck) {
    // The first row is the header, and the sort below relies on it being there.
    auto rows = parseCsv(runCommand({"mdb-export", deck, "book"}).output);
    for (auto& row : rows) {
        // Keeps ID, Word and ltime of the seven columns, so how mdb-export prints the remaining
        // texts plays no part in the comparison.
        row.resize(3);
    }
    // Starts after the header and compares the IDs as numbers, so 10 comes after 9 and not before
    // it. Each card needs an ID that is a number, as the optional is dereferenced unchecked.
    std::sort(rows.begin() + 1, rows.end(),
              [](const auto& a, const auto& b) { return std::stol(*a[0]) < std::stol(*b[0]); });
    return rows;
}

// The independent reader agrees: the file passes its check, and its dump of book lists `words`.
void expectOracleAgrees(const std::string& deck, const std::vector<std::string>& words) {
    // Returns without skipping, so a test still counts with its other checks where the oracle
    // cannot be run.
    if (oracleUnavailable()) {
        return;
    }
    const auto checked = runOracle({"check", deck});
    EXPECT_EQ(checked.status, 0) << checked.output;
    const auto dumped = runOracle({"dump", deck, "book"});
    EXPECT_EQ(dumped.status, 0) << dumped.output;
    // A plain search in the dump: it shows that each word is present, but not in which row or
    // column. exportBook's comparisons cover that.
    for (const auto& word : words) {
        EXPECT_NE(dumped.output.find(word), std::string::npos) << word << " not in\n" << dumped.output;
    }
}

// Each test starts from a new plain deck of three cards: 1 abandon, 2 brief and 3 clarify, with
// the ltimes 3, 1 and 2. The expected IDs, ltimes and counts in the tests below all follow from
// these.
class EditCommands : public ::testing::Test {
protected:
    void SetUp() override { writePlainDeck(m_deck); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    // Must stay declared before m_deck, whose initialiser calls it; members are initialised in the
    // order of their declaration.
    TempDir m_dir;
    std::string m_deck = m_dir.file("deck.mdb");
};

TEST_F(EditCommands, AddEditAndRemoveChangeOnlyTheirCards) {
    // Persian, a character outside the BMP, CR LF and a Memo value longer than a Text column holds.
    const std::string longText(300, 'x');
    // The word, the meaning and the difinition each carry one of the awkward values, so a single
    // added card covers them all.
    const auto added =
        runDeck({"add", m_deck, "--word", "دوست 😀", "--meaning", "friend\r\nmate", "--difinition", longText});
    ASSERT_EQ(added.status, 0) << added.output;
    // The output is just the new card's ID, one above the highest in the deck, which is 3.
    EXPECT_EQ(added.output, "4\n");

    // An empty --synonym clears the field, so the export below shows a null there and not an empty
    // text. The -7 after --ltime is taken as its value although it starts with a dash.
    const auto edited = runDeck({"edit", m_deck, "1", "--word", "Abandon", "--synonym", "", "--ltime", "-7"});
    ASSERT_EQ(edited.status, 0) << edited.output;
    EXPECT_EQ(edited.output, "Changed card 1.\n");
    const auto removed = runDeck({"remove", m_deck, "3"});
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(removed.output, "Removed 1 card.\n");

    // The new card comes first in due order (ltime one below the smallest, which was 1).
    const Records expected = {
        {"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"},
        {"1", "Abandon", "-7", "ترک کردن", Null, Null, "keep"},
        {"2", "brief", "1", "کوتاه", Null, Null, Null},
        {"4", "دوست 😀", "0", "friend\r\nmate", Null, longText, Null},
    };
    // Compares the whole table: card 2, which no command named, is as it was, and card 1 keeps the
    // meaning and antonym that the edit did not mention.
    EXPECT_EQ(exportBook(m_deck), expected);
    if (haveMdbtools()) {
        const Records cards = {
            {"ID", "Word", "ltime"}, {"1", "Abandon", "-7"}, {"2", "brief", "1"}, {"4", "دوست ??", "0"}};
        EXPECT_EQ(mdbtoolsCards(m_deck), cards);
    }
    // The words leave out the emoji and the line break, so the check does not depend on how the
    // dump writes them.
    expectOracleAgrees(m_deck, {"Abandon", "دوست", "friend"});
}

TEST_F(EditCommands, EveryCommandHasHelp) {
    for (const char* command : {"add", "edit", "remove", "import"}) {
        // Given without a deck or any other argument: --help has to be answered before missing
        // arguments are complained about, and with status 0.
        const auto help = runDeck({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(help.output.starts_with(std::string("usage: varzelun-deck ") + command)) << help.output;
    }
}

struct Refusal {
    const char* name;
    std::vector<std::string> arguments; // DECK and WORDS stand for the deck and a word list
    std::string words;                  // the word list's text
    // 2 where the command line itself is wrong, such as an --ltime that is no number; 1 where the
    // deck or the list is the reason.
    int status;
    std::string message; // the first line of the output; DECK and WORDS stand for the files
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // contents of the struct.
    friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }
};

// Takes its deck and the file() helper from EditCommands, so every case runs on a newly written
// deck.
class RefusedChange : public EditCommands, public ::testing::WithParamInterface<Refusal> {};

// Replaces every occurrence. The search goes on behind the inserted text, so a `to` that contains
// `from` is not replaced again: DECK to /a/DECK in "DECK: x" gives "/a/DECK: x", with the next
// search starting at 7. `from` must not be empty, since an empty text is found everywhere and the
// loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_P(RefusedChange, LeavesTheFileAsItWas) {
    const auto& refusal = GetParam();
    writeText(file("words.csv"), refusal.words);
    std::vector<std::string> arguments;
    for (const auto& argument : refusal.arguments) {
        arguments.push_back(replaced(replaced(argument, "DECK", m_deck), "WORDS", file("words.csv")));
    }
    // Has to be read before the command runs; it is what the last check compares with.
    const std::string before = readFile(m_deck);
    const auto result = runDeck(arguments);
    EXPECT_EQ(result.status, refusal.status) << result.output;
    const auto message = replaced(replaced(refusal.message, "DECK", m_deck), "WORDS", file("words.csv"));
    // The added newline makes the first line match in full and not just its beginning, while a
    // usage text may still follow it.
    EXPECT_TRUE(result.output.starts_with(message + "\n")) << result.output;
    // EXPECT_TRUE on a comparison, not EXPECT_EQ, so a failure does not print two whole binary
    // files.
    EXPECT_TRUE(readFile(m_deck) == before) << "the deck changed";
}

// One character more than the 255 that the Word and meaning columns hold, so it is the shortest
// text that must be refused.
const std::string Long256(256, 'w');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RefusedChange, ::testing::Values(
    Refusal{"RemoveUnknownId", {"remove", "DECK", "1", "9", "2"}, "", 1, "varzelun-deck: DECK: no card has the ID 9; nothing was removed"},
    Refusal{"EditUnknownId", {"edit", "DECK", "9", "--word", "x"}, "", 1, "varzelun-deck: DECK: no card has the ID 9; nothing was changed"},
    Refusal{"EditNothing", {"edit", "DECK", "1"}, "", 2, "varzelun-deck: nothing to change: give --word, --meaning, --synonym, --difinition, --antonym or --ltime"},
    Refusal{"EditEmptyWord", {"edit", "DECK", "1", "--word", " "}, "", 1, "varzelun-deck: DECK: the word is empty"},
    Refusal{"AddLongWord", {"add", "DECK", "--word", Long256}, "", 1, "varzelun-deck: DECK: the Word is longer than the 255 characters its column holds"},
    Refusal{"AddLongMeaning", {"add", "DECK", "--word", "w", "--meaning", Long256}, "", 1, "varzelun-deck: DECK: the meaning is longer than the 255 characters its column holds"},
    Refusal{"AddNotUtf8", {"add", "DECK", "--word", "caf\xE9"}, "", 1, "varzelun-deck: DECK: the Word is not UTF-8 text"},
    Refusal{"AddBadLtime", {"add", "DECK", "--word", "w", "--ltime", "soon"}, "", 2, "varzelun-deck: --ltime takes a whole number from -2147483648 to 2147483647, not 'soon'"},
    Refusal{"ImportBadLine", {"import", "DECK", "--from", "WORDS"}, "Word,meaning\nnew,one\n\"\",two\n", 1, "varzelun-deck: WORDS, line 3: the word is empty"},
    Refusal{"ImportLongMeaning", {"import", "DECK", "--from", "WORDS"}, "Word,meaning\nnew,one\nother," + Long256 + "\n", 1, "varzelun-deck: WORDS, line 3: the meaning is longer than the 255 characters its column holds"},
    Refusal{"ImportNotUtf8", {"import", "DECK", "--from", "WORDS"}, "Word\nnew\ncaf\xE9\n", 1, "varzelun-deck: WORDS, line 3: the text is not UTF-8 (save the file as UTF-8)"},
    Refusal{"ImportNulCharacter", {"import", "DECK", "--from", "WORDS"}, "Word,meaning\nnew,one\nother,tw" + std::string(1, '\0') + "o\n", 1, "varzelun-deck: WORDS, line 3: a field holds a NUL character, which a card cannot hold"},
    Refusal{"ImportBadLtime", {"import", "DECK", "--from", "WORDS"}, "Word,ltime\nnew,1\nother,soon\n", 1, "varzelun-deck: WORDS, line 3: the ltime 'soon' is not a whole number from -2147483648 to 2147483647"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST_F(EditCommands, ImportAddsNewWordsAndUpdatesKnownOnesInPlace) {
    // "ABANDON" has the same text key as "abandon"; "zeta" is given twice.
    writeText(file("words.csv"), "Word,meaning,synonym\r\n"
                                 "ABANDON,رها کردن,\r\n"
                                 "zeta,last letter,\r\n"
                                 "brief,,short\r\n"
                                 "zeta,again,\r\n"
                                 "alpha,first,\"a\r\nb\"\r\n");
    const std::string before = readFile(m_deck);
    // Of the five lines ABANDON and brief are known, zeta and alpha are new, and the second zeta
    // is skipped: 2, 2 and 1. The listing gives the additions first, although ABANDON leads the
    // list, and names an updated card as the deck spells it.
    const auto dryRun = runDeck({"import", m_deck, "--from", file("words.csv"), "--update", "--dry-run"});
    ASSERT_EQ(dryRun.status, 0) << dryRun.output;
    EXPECT_EQ(dryRun.output, "add zeta\nadd alpha\nupdate 1 abandon\nupdate 2 brief\n"
                             "Would add 2, update 2 and skip 1 cards; nothing was written.\n");
    EXPECT_TRUE(readFile(m_deck) == before);

    const auto plain = runDeck({"import", m_deck, "--from", file("words.csv")});
    ASSERT_EQ(plain.status, 0) << plain.output;
    // Without --update the known words are left alone, so abandon, brief and the repeated zeta
    // make 3 skipped.
    EXPECT_EQ(plain.output, "Added 2, updated 0 and skipped 3 cards.\n");
    // Puts the original three cards back. After the run above zeta and alpha would be known words,
    // and the next import would have nothing to add.
    writePlainDeck(m_deck);
    const auto updating = runDeck({"import", m_deck, "--from", file("words.csv"), "--update"});
    ASSERT_EQ(updating.status, 0) << updating.output;
    // The same counts as the dry run announced.
    EXPECT_EQ(updating.output, "Added 2, updated 2 and skipped 1 cards.\n");

    // Updated cards keep ID, Word and ltime; new ones come before every old card, in list order.
    const Records expected = {
        {"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"},
        {"1", "abandon", "3", "رها کردن", "leave", Null, "keep"},
        {"2", "brief", "1", "کوتاه", "short", Null, Null},
        {"3", "clarify", "2", Null, Null, Null, Null},
        {"4", "zeta", "-1", "last letter", Null, Null, Null},
        {"5", "alpha", "0", "first", "a\r\nb", Null, Null},
    };
    // An empty field in the list leaves the card's value alone: abandon keeps the synonym leave,
    // brief its meaning. The first zeta line wins over the second. The smallest old ltime is 1, so
    // two new cards get -1 and 0, which keeps them in list order and ahead of every old card.
    EXPECT_EQ(exportBook(m_deck), expected);
    expectOracleAgrees(m_deck, {"zeta", "alpha", "short"});
}

// Export, then create from the export: the same cards with the same IDs and due keys.
TEST(CreateKeepsIds, ExportThenCreateGivesBackTheSameCards) {
    TempDir dir;
    const std::string deck = writePlainDeck(dir.file("deck.mdb"));
    // Leaves a gap in the IDs. Cards 1, 3 and 4 can only come back if create takes the IDs from
    // the list; numbering them afresh would give 1, 2 and 3.
    ASSERT_EQ(runDeck({"remove", deck, "2"}).status, 0);
    ASSERT_EQ(runDeck({"add", deck, "--word", "dusk", "--ltime", "-40"}).status, 0);
    // The export is used as the word list just as it is, so create has to understand the header
    // and quoting that export writes.
    writeText(dir.file("cards.csv"), runDeck({"export", deck, "book"}).output);
    const auto created = runDeck({"create", dir.file("again.mdb"), "--from", dir.file("cards.csv")});
    ASSERT_EQ(created.status, 0) << created.output;
    // Both sides come from the same export, so this covers each field, nulls included, and the
    // order of the rows.
    EXPECT_EQ(exportBook(dir.file("again.mdb")), exportBook(deck));
    // The next card continues after the highest ID.
    EXPECT_EQ(runDeck({"add", deck, "--word", "next"}).output, "5\n");
    expectOracleAgrees(dir.file("again.mdb"), {"dusk"});
}

struct BadList {
    const char* name;
    std::string text;
    std::string message;
    friend void PrintTo(const BadList& list, std::ostream* out) { *out << list.name; }
};

// Does not build on EditCommands, because no deck may exist beforehand: the test checks that
// create leaves none behind.
class CreateRefusesList : public ::testing::TestWithParam<BadList> {};

TEST_P(CreateRefusesList, NamingTheLine) {
    TempDir dir;
    writeText(dir.file("words.csv"), GetParam().text);
    const auto created = runDeck({"create", dir.file("deck.mdb"), "--from", dir.file("words.csv")});
    EXPECT_EQ(created.status, 1);
    // Compares the complete output, so the message must be the only line.
    EXPECT_EQ(created.output, "varzelun-deck: " + dir.file("words.csv") + ", line 3: " + GetParam().message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("deck.mdb")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CreateRefusesList, ::testing::Values(
    BadList{"DuplicateId", "ID,Word,ltime\n4,a,1\n4,b,2\n", "the ID 4 is given twice"},
    BadList{"EmptyId", "ID,Word\n4,a\n,b\n", "the ID is empty"},
    BadList{"FractionalId", "ID,Word\n4,a\n4.5,b\n", "the ID '4.5' is not a whole number from 1 to 2147483647"},
    BadList{"ZeroId", "ID,Word\n4,a\n0,b\n", "the ID '0' is not a whole number from 1 to 2147483647"},
    BadList{"WordyLtime", "Word,ltime\na,1\nb,later\n", "the ltime 'later' is not a whole number from -2147483648 to 2147483647"},
    BadList{"HugeLtime", "Word,ltime\na,1\nb,2147483648\n", "the ltime '2147483648' is not a whole number from -2147483648 to 2147483647"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::tools
