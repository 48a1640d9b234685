// varzelun-deck due, review, renumber and message, run as a user runs them on working copies of the
// reference decks.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"
#include "support/Strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace varzelun::tools {
namespace {

using testsupport::lines;

// Runs the command-line tool against throwaway decks and compares its exit status and printed text
// with exact expectations. Each test takes its deck from the fixture, either a copied reference
// deck or one built on the spot, then runs one or more commands on that path. Changes are
// confirmed through a later due listing, so a passing test also shows that the new keys reached
// the file. Missing reference decks skip the whole suite, including the test that builds its own
// deck.
class ReviewCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(fixtures())) {
            GTEST_SKIP() << "reference decks not found: " << fixtures();
        }
    }
    static std::filesystem::path fixtures() { return std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures"; }
    // A working copy of a reference deck.
    std::string copyOf(const char* name) {
        // The copy keeps the reference deck's name, and copy_file throws when the target exists,
        // so a test can copy each deck only once.
        const std::string copy = m_dir.file(name);
        std::filesystem::copy_file(fixtures() / name, copy);
        return copy;
    }

    testsupport::TempDir m_dir;
};

// Tabs and line ends in a word must come out as two-character escapes, or they would split the
// row's fields or the row itself. The backslash is doubled so that a real backslash followed by t
// stays distinct from an escaped tab.
TEST_F(ReviewCommandsTest, DueKeepsEachCardOnOneLine) {
    testsupport::DeckPlan deck;
    deck.cards.push_back(testsupport::CardPlan{"two\twords", 1, {}, {}, {}, {}, {}});
    deck.cards.push_back(testsupport::CardPlan{"two\r\nlines", 2, {}, {}, {}, {}, {}});
    deck.cards.push_back(testsupport::CardPlan{"back\\slash", 3, {}, {}, {}, {}, {}});
    const std::string path = testsupport::writeDeck(m_dir.file("lines.mdb"), deck);
    const CommandResult result = runDeck({"due", path});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "1\ttwo\\twords\t1\n2\ttwo\\r\\nlines\t2\n3\tback\\\\slash\t3\n");
}

// Cards without an ltime first; equal ltimes by the whole sort key of the word, also where the words
// agree in more than its first bytes; equal words in the table's order, not the IDs'.
TEST_F(ReviewCommandsTest, DueOrdersTiesByTheWholeWordAndThenByTheTable) {
    testsupport::DeckPlan deck;
    const auto card = [&](const char* word, std::optional<std::int64_t> ltime, std::int64_t id) {
        deck.cards.push_back(testsupport::CardPlan{word, ltime, {}, {}, {}, {}, id});
    };
    card("internationalizationb", 7, 1);
    card("internationalizationa", 7, 2);
    card("zebra", std::nullopt, 3);
    card("apple", 7, 12);
    card("apple", 7, 11);
    card("b", -2, 4);
    const std::string path = testsupport::writeDeck(m_dir.file("ties.mdb"), deck);
    const CommandResult result = runDeck({"due", path});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "\tzebra\t3\n-2\tb\t4\n7\tapple\t12\n7\tapple\t11\n7\tinternationalizationa\t2\n"
                             "7\tinternationalizationb\t1\n");
}

TEST_F(ReviewCommandsTest, DueListsTheCardsInDueOrder) {
    const std::string deck = copyOf("deck-basic.mdb");
    const CommandResult result = runDeck({"due", deck});
    ASSERT_EQ(result.status, 0) << result.output;
    const auto rows = lines(result.output);
    ASSERT_EQ(rows.size(), 40u);
    // Negative keys first, numeric order ("9" before "10"), ties by word.
    EXPECT_EQ(rows[0], "-3\tcandid\t8");
    EXPECT_EQ(rows[1], "-1\tgenuine\t10");
    EXPECT_EQ(rows[2], "0\tanticipate\t7");
    // Both cards have key 0, and ID 7 comes before ID 6, so the tie is settled by word and not by
    // ID.
    EXPECT_EQ(rows[3], "0\teloquent\t6");
    // Starts below the deck's smallest key, -3, so the first row passes.
    long previous = -1000;
    for (const auto& row : rows) {
        const long key = std::stol(row.substr(0, row.find('\t')));
        EXPECT_LE(previous, key) << row;
        previous = key;
    }
}

TEST_F(ReviewCommandsTest, ReviewAnswersAsTheButtonsDo) {
    const std::string deck = copyOf("deck-basic.mdb");
    const CommandResult result = runDeck({"review", deck, "RRWRW"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "8\tcandid\tR\n10\tgenuine\tR\n7\tanticipate\tW\n6\teloquent\tR\n15\tadequate\tW\n");
    // 40 cards, NumberCart 5: + 40, 41, 7, 43, 9; the batch ended, so the next review starts over.
    const std::string due = runDeck({"due", deck}).output;
    // A right answer adds the card count plus the answer's place in the batch, a wrong one
    // NumberCart plus that place, counting from 0. So candid goes from -3 to -3 + 40 = 37, and
    // anticipate, third and wrong, from 0 to 5 + 2 = 7.
    for (const char* row :
         {"37\tcandid\t8", "40\tgenuine\t10", "7\tanticipate\t7", "43\teloquent\t6", "10\tadequate\t15"}) {
        EXPECT_NE(due.find(std::string(row) + "\n"), std::string::npos) << row;
    }
    EXPECT_EQ(runDeck({"review", deck, "R", "--fast"}).output, "23\tconceal\tR\n");
    // The leading newline ties the match to the start of a row, so a longer key ending in 40
    // cannot match.
    EXPECT_NE(runDeck({"due", deck}).output.find("\n40\tconceal\t23\n"), std::string::npos);
}

TEST_F(ReviewCommandsTest, AFailingAnswerPrintsTheMessageAsTheProgramShowsIt) {
    const std::string empty = copyOf("deck-empty-book.mdb");
    const CommandResult noCard = runDeck({"review", empty, "R"});
    EXPECT_EQ(noCard.status, 1);
    EXPECT_EQ(noCard.output,
              "varzelun-deck: There is no current card to update: its ID is empty.\n"); // full stop added

    // An answer on a deck whose ltime is indexed is no failure: the index follows the change.
    const std::string indexed = copyOf("deck-indexed-ltime.mdb");
    const CommandResult answered = runDeck({"review", indexed, "W"});
    EXPECT_EQ(answered.status, 0) << answered.output;

    // The R alone would fail with status 1 on this empty deck. Status 2 shows that the bad letter
    // rejects the whole string before any answer is tried.
    EXPECT_EQ(runDeck({"review", empty, "RX"}).status, 2);
}

TEST_F(ReviewCommandsTest, RenumberNeedsConfirmation) {
    const std::string deck = copyOf("deck-basic.mdb");
    const std::string before = testsupport::readFile(deck);
    // This goes through the shell because input must be redirected: with /dev/null the command
    // meets end of file instead of a reply.
    const CommandResult refused = run(shellQuoted(VARZELUN_DECK) + " renumber " + shellQuoted(deck) + " </dev/null");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.output.starts_with("varzelun-deck: not renumbering without confirmation")) << refused.output;
    EXPECT_EQ(testsupport::readFile(deck), before);

    const CommandResult done = runDeck({"renumber", deck, "--yes"});
    ASSERT_EQ(done.status, 0) << done.output;
    const auto rows = lines(runDeck({"due", deck}).output);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_TRUE(rows[0].starts_with("1\tabandon\t")) << rows[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The tab after the number keeps key 1 from matching 10.
        EXPECT_TRUE(rows[i].starts_with(std::to_string(i + 1) + "\t")) << rows[i];
    }
}

// The numbering is by ID, as the program's: the cards of an ID that several share all take the place
// of the last of them, and a card without an ID stops the numbering there, with the cards before it
// numbered.
struct SharedIdCase {
    const char* name;
    std::vector<std::string> unsetIds; // set to null after the deck is written
    int status;
    std::string output;
    std::string due;
};

void PrintTo(const SharedIdCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class RenumberByIdTest : public testing::TestWithParam<SharedIdCase> {
protected:
    testsupport::TempDir m_dir;
};

TEST_P(RenumberByIdTest, NumbersAsTheProgramDoes) {
    testsupport::DeckPlan plan;
    plan.idPrimaryKey = false;
    plan.cards.push_back(testsupport::CardPlan{"cedar", 1, {}, {}, {}, {}, 5});
    plan.cards.push_back(testsupport::CardPlan{"apple", 2, {}, {}, {}, {}, 7});
    plan.cards.push_back(testsupport::CardPlan{"birch", 3, {}, {}, {}, {}, 5});
    const std::string deck = testsupport::writeDeck(m_dir.file("ids.mdb"), plan);
    for (const std::string& id : GetParam().unsetIds) {
        ASSERT_EQ(runDeck({"set", deck, "book", "ID", id, "ID", "NULL"}).status, 0);
    }
    const CommandResult renumbered = runDeck({"renumber", deck, "--yes"});
    EXPECT_EQ(renumbered.status, GetParam().status);
    EXPECT_EQ(renumbered.output, GetParam().output);
    EXPECT_EQ(runDeck({"due", deck}).output, GetParam().due);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RenumberByIdTest, ::testing::Values(
    SharedIdCase{"SharedId", {}, 0, "3 cards renumbered\n", "1\tapple\t7\n3\tbirch\t5\n3\tcedar\t5\n"},
    SharedIdCase{"NoId", {"7"}, 1, "varzelun-deck: There is no current card to update: its ID is empty.\n",
                 "1\tcedar\t5\n2\tapple\t\n3\tbirch\t5\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST_F(ReviewCommandsTest, MessagePrintsOneMessage) {
    const std::string one = copyOf("deck-one-payam.mdb");
    EXPECT_EQ(runDeck({"message", one}).output, "فقط يك پيام\n");
    const std::string none = copyOf("deck-empty-payam.mdb");
    const CommandResult empty = runDeck({"message", none});
    EXPECT_EQ(empty.status, 0);
    // An empty message table counts as success with nothing printed, while a deck without the
    // table fails with status 1.
    EXPECT_EQ(empty.output, "");
    const std::string missing = copyOf("deck-no-payam.mdb");
    EXPECT_EQ(runDeck({"message", missing}).status, 1);
}

} // namespace
} // namespace varzelun::tools
