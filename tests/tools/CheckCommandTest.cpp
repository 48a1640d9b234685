// `varzelun-deck check`: a verdict in plain words and status 0 (usable) or 1 (what is wrong), for
// decks built with the writer and for every reference file of an independent writer.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace varzelun::tools {
namespace {

using testsupport::DeckPlan;
using testsupport::TempDir;

// One row of the table below: `change` edits a fresh basic deck before it is written, and `status`
// and `says` are what the command must then give.
struct CheckCase {
    std::string name;
    std::function<void(DeckPlan&)> change;
    int status;
    std::string says; // a line the verdict holds
};

// GoogleTest finds this by the argument's type and prints the case name in its messages instead of
// the bytes of the struct.
void PrintTo(const CheckCase& check, std::ostream* out) {
    *out << check.name;
}

// The body is written once and runs for each CheckCase; the lambda at the end of the instantiation
// names each run after its case.
class CheckVerdict : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckVerdict, SaysWhetherTheDeckIsUsable) {
    TempDir dir;
    // The starting point behind the numbers in the table: four cards with ids and ltime 1 to 4,
    // three messages, and settings 20, 5 and 45. A case that changes nothing must therefore report
    // exactly these.
    auto deck = DeckPlan::basic(4);
    GetParam().change(deck);
    const auto path = testsupport::writeDeck(dir.file("deck.mdb"), deck);
    const auto result = runDeck({"check", path});
    EXPECT_EQ(result.status, GetParam().status) << result.output;
    // The status picks the expected opening. A usable deck goes on in the same line with its
    // counts in brackets, while an unusable one breaks the line and lists its problems.
    const std::string verdict = GetParam().status == 0 ? path + ": a card database the program can use ("
                                                       : path + ": not a card database the program can use:\n";
    EXPECT_TRUE(result.output.starts_with(verdict)) << result.output;
    // Searched anywhere in the output, since a case may expect a note or a problem that stands
    // below the first line.
    EXPECT_NE(result.output.find(GetParam().says), std::string::npos) << result.output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Decks, CheckVerdict, ::testing::Values(
    CheckCase{"Usable", [](DeckPlan&) {}, 0,
              "(4 cards, 3 messages; reminders every 20 minutes, 5 cards a batch, a message every 45 minutes).\n"},
    CheckCase{"OneOfEach", [](DeckPlan& d) {
                  // All three settings are 1 to check the singular wording: "1 minute" and "1
                  // card", without an s.
                  d.settings.front().cycleTime = "1";
                  d.settings.front().numberCart = "1";
                  d.settings.front().cyclePayam = "1";
              }, 0, "reminders every 1 minute, 1 card a batch, a message every 1 minute).\n"},
    CheckCase{"NamesInOtherCases", [](DeckPlan& d) { d.rename = {{"book", "BOOK"}, {"book.Word", "word"}, {"Setting.CyclePayam", "cyclepayam"}}; }, 0, "4 cards"},
    CheckCase{"SmallIntegerSettings", [](DeckPlan& d) { d.settingType = testsupport::SettingType::Integer; }, 0, "4 cards"},
    CheckCase{"TextSettingsThatConvert", [](DeckPlan& d) {
                  // Needed for the values below: under a number type settingCell would throw on
                  // "$A" before any deck was written.
                  d.settingType = testsupport::SettingType::Text;
                  // A leading blank and both hexadecimal forms are accepted: " 12" gives 12, "$A"
                  // gives 10 and "0x3" gives 3. The second row holds texts that do not convert,
                  // which shows that only the first row counts.
                  d.settings = {{"deck", " 12", "$A", "0x3"}, {"deck", "abc", "", ""}};
              }, 0, "reminders every 12 minutes, 10 cards a batch, a message every 3 minutes"},
    CheckCase{"MemoTexts", [](DeckPlan& d) { d.memoTexts = true; d.cards[0].meaning = std::string(3000, 'm'); }, 0, "4 cards"},
    CheckCase{"EmptyPayam", [](DeckPlan& d) { d.messages.clear(); }, 0,
              "  note: Table payam is empty: no short messages will be shown.\n"},
    CheckCase{"SilentTimers", [](DeckPlan& d) { d.settings.front().cyclePayam = "0"; }, 0,
              "  note: Setting CyclePayam is 0: no short message will be shown.\n"},
    CheckCase{"CardsWithoutLtime", [](DeckPlan& d) { d.cards[1].ltime.reset(); }, 0, "  note: 1 of the cards have no ltime"},
    CheckCase{"MissingColumn", [](DeckPlan& d) { d.omit = {"book.difinition"}; }, 1, "  - Table book has no column difinition.\n"},
    CheckCase{"MissingSetting", [](DeckPlan& d) { d.omit = {"Setting.NumberCart"}; }, 1, "  - Table Setting has no column NumberCart.\n"},
    CheckCase{"MissingPayam", [](DeckPlan& d) { d.omit = {"payam"}; }, 1, "  - There is no table payam (the short messages).\n"},
    CheckCase{"MissingBook", [](DeckPlan& d) { d.omit = {"book"}; }, 1, "  - There is no table book (the cards).\n"},
    CheckCase{"IndexedLtime", [](DeckPlan& d) { d.indexedLtime = true; }, 0, "4 cards"},
    CheckCase{"EmptyBook", [](DeckPlan& d) { d.cards.clear(); }, 1, "  - Table book has no cards.\n"},
    CheckCase{"RepeatedIds", [](DeckPlan& d) { d.idPrimaryKey = false; d.cards[2].id = 1; }, 1,
              "  - 1 of the cards repeat the ID of another; an answer would change them all.\n"},
    CheckCase{"NoSettingRow", [](DeckPlan& d) { d.settings.clear(); }, 1,
              "  - Table Setting has no rows; the program reads its settings from the first row.\n"},
    CheckCase{"SettingNotAnInteger", [](DeckPlan& d) {
                  // The text type lets "12 " reach the file unchanged; as a number type,
                  // settingCell would refuse it while building the deck.
                  d.settingType = testsupport::SettingType::Text;
                  // Unlike the leading blank accepted above, a trailing one makes the value
                  // invalid.
                  d.settings.front().cycleTime = "12 ";
                  // A null setting is reported like an empty text, with '' as its value. Both
                  // problems must appear, one after the other, so the command may not stop at the
                  // first.
                  d.settings.front().cyclePayam.reset();
              }, 1, "  - Setting CycleTime: '12 ' is not a valid integer value.\n  - Setting CyclePayam: '' is not a valid integer value.\n"},
    CheckCase{"NegativePeriod", [](DeckPlan& d) { d.settings.front().cycleTime = "-5"; }, 1,
              "  - Setting CycleTime is -5 minutes; the program's timers take 0 to 71582.\n"}),

    [](const ::testing::TestParamInfo<CheckCase>& testCase) { return testCase.param.name; });
// clang-format on

TEST(CheckCommand, RefusesAFileThatIsNoDatabase) {
    TempDir dir;
    const auto path = dir.file("words.mdb");
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // command reads it.
    std::ofstream(path) << "Word,meaning\nalpha,a\n";
    const auto result = runDeck({"check", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.starts_with(path + ": not a card database the program can use:\n  - ")) << result.output;
    // The first line break after the first "  - " must be the last character of the output:
    // exactly one problem, on one line, with nothing after it.
    EXPECT_EQ(result.output.find('\n', result.output.find("  - ")), result.output.size() - 1) << result.output;
}

// Built by hand because a DeckPlan can make only the four explanation columns Memo; its Word
// column is Text in every plan.
TEST(CheckCommand, WordAsMemoIsNotUsable) {
    TempDir dir;
    jet::DatabaseWriter writer;
    auto deck = DeckPlan::basic(2);
    // Leaves book out of the plan, so addDeckTables adds just Setting and payam and the table
    // below is the only book.
    deck.omit = {"book"};
    testsupport::addDeckTables(writer, deck);
    const auto book = writer.addTable({"book",
                                       {{"ID", jet::ColumnType::Long, 0, true},
                                        {"Word", jet::ColumnType::Memo},
                                        {"ltime", jet::ColumnType::Long},
                                        {"meaning", jet::ColumnType::Text},
                                        {"synonym", jet::ColumnType::Text},
                                        {"difinition", jet::ColumnType::Text},
                                        {"antonym", jet::ColumnType::Long}},
                                       {}});
    // One card is enough to keep the "has no cards" problem out of the exact output compared
    // below. The null texts are no problem either.
    writer.addRow(book,
                  {jet::Cell{}, jet::Cell{"alpha"}, jet::Cell{1}, jet::Cell{}, jet::Cell{}, jet::Cell{}, jet::Cell{}});
    const auto path = dir.file("deck.mdb");
    writer.save(path, jet::SaveMode::KeepExisting);
    const auto result = runDeck({"check", path});
    EXPECT_EQ(result.status, 1);
    // The whole output is compared, so both wrong columns must be named in one run, in table
    // order, and nothing else may be reported.
    EXPECT_EQ(result.output, path + ": not a card database the program can use:\n"
                                    "  - Column Word of table book is Memo (long text); the program expects Text "
                                    "(short text, at most 255 characters).\n"
                                    "  - Column antonym of table book is Long; the program expects Text or Memo (short "
                                    "or long text).\n");
}

// The reference decks of an independent writer; FIXTURES.tsv says what each one shows.
TEST(CheckCommand, GivesAVerdictOnEveryReferenceDeck) {
    const std::filesystem::path fixtures = std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures";
    // The decks lie outside the test's own files, so a missing folder skips the test instead of
    // failing it.
    if (!std::filesystem::is_directory(fixtures)) {
        GTEST_SKIP() << "no reference decks at " << fixtures;
    }
    // Keyed by file name: the status and a piece of the output. Most usable decks are pinned by
    // their counts, the unusable ones by the problem named.
    const std::map<std::string, std::pair<int, std::string>> expected = {
        {"deck-basic.mdb", {0, "(40 cards, 6 messages; reminders every 20 minutes, 5 cards a batch"}},
        {"deck-case.mdb", {0, "(10 cards, 6 messages;"}},
        {"deck-cjk-emoji.mdb", {0, "(16 cards, 4 messages;"}},
        {"deck-deleted-rows.mdb", {0, "(134 cards, 6 messages;"}},
        {"deck-empty-book.mdb", {1, "  - Table book has no cards.\n"}},
        {"deck-empty-payam.mdb", {0, "  note: Table payam is empty"}},
        {"deck-indexed-ltime.mdb", {0, "(40 cards, 6 messages;"}},
        {"deck-large-100k.mdb", {0, "(100000 cards, 6 messages;"}},
        {"deck-large-10k.mdb", {0, "(10000 cards, 6 messages;"}},
        {"deck-long-payam-255.mdb", {0, "(10 cards, 3 messages;"}},
        {"deck-memo.mdb", {0, "(12 cards, 6 messages; reminders every 30 minutes, 7 cards a batch"}},
        {"deck-missing-column.mdb", {1, "  - Table book has no column difinition.\n"}},
        {"deck-no-payam.mdb", {1, "  - There is no table payam (the short messages).\n"}},
        {"deck-no-setting-rows.mdb", {1, "  - Table Setting has no rows"}},
        {"deck-one-payam.mdb", {0, "(10 cards, 1 message;"}},
        {"deck-text-settings-ok.mdb", {0, "reminders every 12 minutes, 10 cards a batch, a message every 3 minutes"}},
        {"deck-text-settings.mdb", {1, "  - Setting CycleTime: 'abc' is not a valid integer value.\n"}},
    };
    // Counts the decks found that have an entry in `expected`, for the comparison after the loop.
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".mdb") {
            continue;
        }
        const auto name = entry.path().filename().string();
        // Adds the file name to each failure in this round, as the same checks run for every deck.
        SCOPED_TRACE(name);
        // The deck is read only; check never writes.
        const auto result = runDeck({"check", entry.path().string()});
        // A status such as -1 means that no verdict was given. ASSERT leaves the test at once, so
        // the decks not yet visited go unchecked.
        ASSERT_TRUE(result.status == 0 || result.status == 1) << result.output;
        EXPECT_TRUE(result.output.starts_with(entry.path().string() + ": ")) << result.output;
        const auto known = expected.find(name);
        // A deck without an entry passes on the general checks above, so new files can be added to
        // the folder before their results are listed.
        if (known != expected.end()) {
            ++checked;
            EXPECT_EQ(result.status, known->second.first) << result.output;
            EXPECT_NE(result.output.find(known->second.second), std::string::npos) << result.output;
        }
    }
    // The loop goes over the folder, not over `expected`, so a listed deck that is missing would
    // otherwise go unnoticed. With one of the 17 gone, `checked` is 16 and the test fails.
    EXPECT_EQ(checked, expected.size());
}

} // namespace
} // namespace varzelun::tools
