// Word lists of other programs on the command line: create and import read them as the deck library
// does (an Anki export read back by mdb-export), --columns and --separator map a list without a
// header, and duplicates lists the cards of one word written twice.
#include "ToolRunner.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

namespace varzelun::tools {
namespace {

using testsupport::writeText;

// Google Test builds a new fixture object for each test, so every test gets its own m_dir and can
// call its deck deck.mdb without meeting another test's file.
class WordListCommands : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_dir.file(name); }
    testsupport::TempDir m_dir;
};

TEST_F(WordListCommands, AnAnkiExportReadsBackThroughMdbtools) {
    if (!haveMdbtools()) {
        GTEST_SKIP() << "mdbtools is not installed";
    }
    // The first field of both notes, Basic, falls in the column that the third # line names as the
    // note type, so it must not end up as a word. The fields also carry tags and an entity, to
    // show what becomes of markup.
    writeText(file("notes.txt"), "#separator:tab\n#html:true\n#notetype column:1\n"
                                 "Basic\tabandon\t<div>ترک کردن</div><div>رها کردن</div>\n"
                                 "Basic\t<b>brief</b>\tکوتاه &amp; مختصر<br>\n");
    const auto made = runDeck({"create", file("deck.mdb"), "--from", file("notes.txt")});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(made.output, "Created " + file("deck.mdb") + ": 2 cards, 0 messages.\n");
    const auto exported = runCommand({"mdb-export", file("deck.mdb"), "book"});
    ASSERT_EQ(exported.status, 0) << exported.output;
    // Three rows are the header and two cards. Within a row, index 1 is Word and index 3 is
    // meaning, because ID and ltime take 0 and 2.
    const auto rows = testsupport::parseCsv(exported.output);
    ASSERT_EQ(rows.size(), 3u) << exported.output;
    EXPECT_EQ(rows[1][1], "abandon");
    // Each div becomes a line of its own, with no line break left after the last; likewise the
    // closing br of the second note leaves nothing behind.
    EXPECT_EQ(rows[1][3], "ترک کردن\nرها کردن");
    EXPECT_EQ(rows[2][1], "brief");
    EXPECT_EQ(rows[2][3], "کوتاه & مختصر");
}

TEST_F(WordListCommands, ColumnsAndSeparatorMapAListWithoutHeader) {
    writeText(file("words.txt"), "1|alpha|آلفا|a letter\n2|beta|بتا|\n");
    // The dash drops the list's first field. No column is mapped to ltime, so the cards get 1 and
    // 2 in list order.
    const auto made = runDeck({"create", file("deck.mdb"), "--from", file("words.txt"), "--separator", "|", "--columns",
                               "-,Word,meaning,difinition"});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(runDeck({"export", file("deck.mdb"), "book"}).output,
              "ID,Word,ltime,meaning,synonym,difinition,antonym\r\n1,\"alpha\",1,\"آلفا\",,\"a letter\",\r\n"
              "2,\"beta\",2,\"بتا\",,,\r\n");

    // The same map on import; the known word is skipped, the new one added before the others.
    writeText(file("more.txt"), "beta\tدوباره\ngamma\tگاما\n");
    // With --update the known word beta becomes an update of card 2 instead of a skip, and gamma
    // is reported first although it comes second in the list. No --separator is given here: the
    // tab is recognised without it.
    const auto planned = runDeck(
        {"import", file("deck.mdb"), "--from", file("more.txt"), "--columns", "word,meaning", "--dry-run", "--update"});
    ASSERT_EQ(planned.status, 0) << planned.output;
    EXPECT_EQ(planned.output,
              "add gamma\nupdate 2 beta\nWould add 1, update 1 and skip 0 cards; nothing was written.\n");
    // One mapped column against two fields fails at the first record, before any card is planned.
    const auto wrong = runDeck({"import", file("deck.mdb"), "--from", file("more.txt"), "--columns", "Word"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.output,
              "varzelun-deck: " + file("more.txt") + ", line 1: the record has 2 fields, the column map 1\n");
}

TEST_F(WordListCommands, DuplicatesListsTheCardsOfOneWordSideBySide) {
    testsupport::DeckPlan plan;
    // Cards 1 and 3 differ only in the letter kaf (Arabic ك, Persian ک), cards 2 and 4 only in
    // case; each pair counts as one word.
    plan.cards = {{"كتاب", 1, "book", {}, {}, {}, {}},
                  {"Tab\tle", 2, {}, {}, {}, {}, {}},
                  {"کتاب", 3, "کتاب فارسی", {}, {}, {}, {}},
                  {"tab\tLE", 4, "table", {}, {}, {}, {}},
                  {"one", 5, "یک", {}, {}, {}, {}}};
    testsupport::writeDeck(file("deck.mdb"), plan);
    const auto listed = runDeck({"duplicates", file("deck.mdb")});
    EXPECT_EQ(listed.status, 0);
    // The tab inside a word is printed as a backslash and a t, since real tabs separate the
    // fields. A blank line closes each group, and the single card "one" is left out.
    EXPECT_EQ(listed.output, "1\tكتاب\tbook\n3\tکتاب\tکتاب فارسی\n\n2\tTab\\tle\t\n4\ttab\\tLE\ttable\n\n"
                             "2 words are repeated, on 4 cards.\n");

    const auto missing = runDeck({"duplicates", file("none.mdb")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.output.starts_with("varzelun-deck: ")) << missing.output;
}

} // namespace
} // namespace varzelun::tools
