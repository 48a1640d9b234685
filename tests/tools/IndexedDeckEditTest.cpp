// `varzelun-deck add`, `edit`, `remove` and `import` on decks with the indexes real decks have, made
// by the independent Jet writer (the oracle): the AutoNumber primary key, a unique Word, (ltime, Word)
// and a primary key on Word. A change that would put a word into a unique index twice is refused,
// naming the index and the word, before anything is written.
#include "OracleSupport.h"
#include "ToolRunner.h"

#include "support/Csv.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varzelun::tools {
namespace {

using jet::testing::oracleUnavailable;
using jet::testing::runOracle;
using testsupport::parseCsv;
using testsupport::readFile;
using testsupport::TempDir;
using Records = std::vector<testsupport::CsvRecord>;
const std::optional<std::string> Null = std::nullopt;

struct IndexedDeck {
    const char* name;
    std::string indexes;     // the JSON array of book's indexes
    std::string uniqueIndex; // the index that refuses a second "abandon", or empty
    friend void PrintTo(const IndexedDeck& deck, std::ostream* out) { *out << deck.name; }
};

// The oracle's description of a deck with three cards and `indexes` on book.
std::string deckSpec(const std::string& indexes) {
    return R"({"tables": [
  {"name": "book", "columns": [
     {"name": "ID", "type": "autonumber"}, {"name": "Word", "type": "text", "length": 255},
     {"name": "ltime", "type": "long"}, {"name": "meaning", "type": "text"}, {"name": "synonym", "type": "text"},
     {"name": "difinition", "type": "memo"}, {"name": "antonym", "type": "text"}],
   "indexes": )" +
           indexes + R"(,
   "rows": [[null, "abandon", 3, "ترک کردن"], [null, "brief", 1], [null, "clarify", 2]]},
  {"name": "Setting", "columns": [{"name": "BName", "type": "text"}, {"name": "CycleTime", "type": "long"},
     {"name": "NumberCart", "type": "long"}, {"name": "CyclePayam", "type": "long"}], "rows": [["Deck", 20, 5, 45]]},
  {"name": "payam", "columns": [{"name": "Jomle", "type": "text"}], "rows": []}]})";
}

class IndexedDeckEdit : public ::testing::TestWithParam<IndexedDeck> {
protected:
    void SetUp() override {
        if (const auto reason = oracleUnavailable()) {
            GTEST_SKIP() << *reason;
        }
        std::ofstream(m_dir.file("deck.json"), std::ios::binary) << deckSpec(GetParam().indexes);
        const auto created = runOracle({"create", m_deck, m_dir.file("deck.json")});
        ASSERT_EQ(created.status, 0) << created.output;
    }

    TempDir m_dir;
    std::string m_deck = m_dir.file("deck.mdb");
};

TEST_P(IndexedDeckEdit, EveryCommandKeepsTheIndexesRight) {
    const auto added = runDeck({"add", m_deck, "--word", "dusk", "--meaning", "غروب"});
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(added.output, "4\n");
    const auto edited = runDeck({"edit", m_deck, "1", "--word", "abandoned", "--ltime", "9"});
    ASSERT_EQ(edited.status, 0) << edited.output;
    ASSERT_EQ(runDeck({"remove", m_deck, "3"}).status, 0);
    std::ofstream(m_dir.file("words.csv"), std::ios::binary) << "Word,synonym\nBRIEF,short\nalpha,first\n";
    const auto imported = runDeck({"import", m_deck, "--from", m_dir.file("words.csv"), "--update"});
    ASSERT_EQ(imported.status, 0) << imported.output;
    EXPECT_EQ(imported.output, "Added 1, updated 1 and skipped 0 cards.\n");

    const auto checked = runOracle({"check", m_deck});
    EXPECT_EQ(checked.status, 0) << checked.output;
    auto cards = parseCsv(runDeck({"export", m_deck, "book"}).output);
    std::sort(cards.begin() + 1, cards.end(),
              [](const auto& a, const auto& b) { return std::stol(*a[0]) < std::stol(*b[0]); });
    const Records expected = {
        {"ID", "Word", "ltime", "meaning", "synonym", "difinition", "antonym"},
        {"1", "abandoned", "9", "ترک کردن", Null, Null, Null},
        {"2", "brief", "1", Null, "short", Null, Null},
        {"4", "dusk", "0", "غروب", Null, Null, Null},
        {"5", "alpha", "-1", Null, "first", Null, Null},
    };
    EXPECT_EQ(cards, expected);
}

// A second "abandon" (in any case) is refused by a unique index on Word, whatever command brings it.
TEST_P(IndexedDeckEdit, UniqueIndexRefusesASecondWord) {
    if (GetParam().uniqueIndex.empty()) {
        GTEST_SKIP() << "no unique index on Word";
    }
    const std::string before = readFile(m_deck);
    const std::string refusal = "varzelun-deck: " + m_deck + ": the index '" + GetParam().uniqueIndex +
                                "' of table 'book' allows each key once, and the word ";
    for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"add", m_deck, "--word", "ABANDON"}, "'ABANDON' would be in it twice (card ID 1)"},
             {{"edit", m_deck, "2", "--word", "abandon"}, "'abandon' would be in it twice (card ID 1)"},
         }) {
        const auto result = runDeck(arguments);
        EXPECT_EQ(result.status, 1) << arguments.front();
        EXPECT_EQ(result.output, refusal + message + "; nothing was written\n");
        EXPECT_TRUE(readFile(m_deck) == before) << arguments.front() << " changed the deck";
    }
    // import skips a word the book holds; two new words with one key are added once.
    std::ofstream(m_dir.file("words.csv"), std::ios::binary) << "Word\nAbandon\nfresh\nFRESH\n";
    const auto dryRun = runDeck({"import", m_deck, "--from", m_dir.file("words.csv"), "--dry-run"});
    EXPECT_EQ(dryRun.output, "add fresh\nWould add 1, update 0 and skip 2 cards; nothing was written.\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, IndexedDeckEdit, ::testing::Values(
    IndexedDeck{"AutoNumberPrimaryKey", R"([{"name": "PrimaryKey", "columns": ["ID"], "primary": true}])", ""},
    IndexedDeck{"UniqueWord", R"([{"name": "PrimaryKey", "columns": ["ID"], "primary": true},
                                  {"name": "WordOnce", "columns": ["Word"], "unique": true}])", "WordOnce"},
    IndexedDeck{"LtimeWord", R"([{"name": "PrimaryKey", "columns": ["ID"], "primary": true},
                                 {"name": "due", "columns": ["ltime", "Word"]}])", ""},
    IndexedDeck{"WordPrimaryKey", R"([{"name": "PrimaryKey", "columns": ["Word"], "primary": true}])", "PrimaryKey"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::tools
