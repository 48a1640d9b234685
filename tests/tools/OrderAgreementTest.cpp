// The due order and the renumbering of varzelun-deck against the oracle's `order` (a temporary Jet
// index built by an independent library) on every reference deck: the cards must come in the same
// order, IDs compared. One JVM per oracle call. The 100,000-card deck is left out for time; the
// benchmark script runs the tool on it.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varzelun::tools {
namespace {

std::filesystem::path fixtures() {
    return std::filesystem::path(VARZELUN_SHARED_DIR) / "fixtures";
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

bool sameName(std::string a, std::string b) {
    for (std::string* text : {&a, &b}) {
        for (char& c : *text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return a == b;
}

// The reference decks with a card table, from the fixtures' list.
std::vector<std::string> deckNames() {
    std::vector<std::string> names;
    std::ifstream list(fixtures() / "FIXTURES.tsv");
    for (std::string line; std::getline(list, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        if (name.ends_with(".mdb") && name != "deck-large-100k.mdb" && line.find("book(") != std::string::npos) {
            names.push_back(name);
        }
    }
    if (names.empty()) {
        names.push_back("(none)"); // the test skips when the fixtures are absent
    }
    return names;
}

// The ID column of the oracle's `order` output (a header line, then one line per row).
std::vector<std::string> oracleIds(const std::string& output) {
    const auto rows = split(output, '\n');
    if (rows.empty()) {
        return {};
    }
    const auto header = split(rows.front(), '\t');
    std::size_t id = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (sameName(header[i], "ID")) {
            id = i;
        }
    }
    std::vector<std::string> ids;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const auto fields = split(rows[row], '\t');
        ids.push_back(id < fields.size() ? fields[id] : "");
    }
    return ids;
}

// Field `field` of every line of `varzelun-deck due` (ltime, Word, ID).
std::vector<std::string> dueField(const std::string& output, std::size_t field) {
    std::vector<std::string> values;
    for (const std::string& line : split(output, '\n')) {
        const auto fields = split(line, '\t');
        values.push_back(field < fields.size() ? fields[field] : "");
    }
    return values;
}

class OrderAgreement : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!std::filesystem::is_regular_file(fixtures() / GetParam())) {
            GTEST_SKIP() << "reference deck not found: " << (fixtures() / GetParam());
        }
        if (const auto reason = testsupport::oracleUnavailable()) {
            GTEST_SKIP() << *reason;
        }
        m_deck = (fixtures() / GetParam()).string();
    }

    std::string m_deck;
    testsupport::TempDir m_dir;
};

TEST_P(OrderAgreement, DueOrderIsTheOraclesOrderOfLtimeAndWord) {
    const auto oracle = testsupport::runOracle({"order", m_deck, "book", "ltime", "word"});
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    const CommandResult due = runDeck({"due", m_deck});
    ASSERT_EQ(due.status, 0) << due.output;
    EXPECT_EQ(dueField(due.output, 2), oracleIds(oracle.output));
}

TEST_P(OrderAgreement, RenumberingNumbersTheCardsInTheOraclesOrderOfWord) {
    const auto oracle = testsupport::runOracle({"order", m_deck, "book", "word"});
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    const std::string copy = m_dir.file("deck.mdb");
    std::filesystem::copy_file(m_deck, copy);

    const CommandResult renumbered = runDeck({"renumber", copy, "--yes"});
    ASSERT_EQ(renumbered.status, 0) << renumbered.output;
    const CommandResult due = runDeck({"due", copy});
    ASSERT_EQ(due.status, 0) << due.output;
    const auto ids = oracleIds(oracle.output);
    EXPECT_EQ(dueField(due.output, 2), ids);
    std::vector<std::string> places;
    for (std::size_t place = 1; place <= ids.size(); ++place) {
        places.push_back(std::to_string(place));
    }
    EXPECT_EQ(dueField(due.output, 0), places);
    // Every index still agrees with the rows (the deck with an indexed due key above all).
    const auto check = testsupport::runOracle({"check", copy});
    EXPECT_EQ(check.status, 0) << check.output;
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (const char c : info.param.substr(0, info.param.find('.'))) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(ReferenceDecks, OrderAgreement, testing::ValuesIn(deckNames()), caseName);

} // namespace
} // namespace varzelun::tools
