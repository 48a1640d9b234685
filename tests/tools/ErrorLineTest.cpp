// Every command of varzelun-deck reports a failure as one line on standard error that starts with
// the tool's name, whichever layer found it (the commands that drive the review logic word it as the
// program's error box does); wrong usage adds the usage after that line.
#include "ToolRunner.h"

#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace varzelun::tools {
namespace {

struct Failure {
    const char* name;
    // DECK stands for a deck of three cards, EMPTY for one without cards, MISSING for a file that
    // does not exist.
    std::vector<std::string> arguments;
    int status;
    friend void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }
};

class ErrorLine : public ::testing::TestWithParam<Failure> {
protected:
    testsupport::TempDir m_dir;
};

TEST_P(ErrorLine, StartsWithTheToolsName) {
    const std::string deck = testsupport::writeDeck(m_dir.file("deck.mdb"), testsupport::DeckPlan::basic(3));
    const std::string empty = testsupport::writeDeck(m_dir.file("empty.mdb"), testsupport::DeckPlan::basic(0));
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        arguments.push_back(argument == "DECK"      ? deck
                            : argument == "EMPTY"   ? empty
                            : argument == "MISSING" ? m_dir.file("missing")
                                                    : argument);
    }
    const CommandResult result = runDeck(arguments);
    EXPECT_EQ(result.status, GetParam().status) << result.output;
    EXPECT_TRUE(result.output.starts_with("varzelun-deck: ")) << result.output;
    EXPECT_FALSE(result.output.starts_with("varzelun-deck: varzelun-deck: ")) << result.output;
    const auto lines = std::count(result.output.begin(), result.output.end(), '\n');
    if (GetParam().status == 1) {
        EXPECT_EQ(lines, 1) << result.output;
        EXPECT_TRUE(result.output.ends_with("\n")) << result.output;
    } else {
        EXPECT_NE(result.output.find("\nusage: varzelun-deck "), std::string::npos) << result.output;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, ErrorLine, ::testing::Values(
    Failure{"TablesMissingFile",   {"tables", "MISSING"}, 1},
    Failure{"SchemaUnknownTable",  {"schema", "DECK", "nosuch"}, 1},
    Failure{"IndexUnknownIndex",   {"index", "DECK", "book", "nosuch"}, 1},
    Failure{"ExportUnknownTable",  {"export", "DECK", "nosuch"}, 1},
    Failure{"SetTextColumn",       {"set", "DECK", "book", "ID", "1", "Word", "7"}, 1},
    Failure{"CreateMissingList",   {"create", "MISSING", "--from", "MISSING"}, 1},
    Failure{"AddMissingFile",      {"add", "MISSING", "--word", "dusk"}, 1},
    Failure{"EditUnknownId",       {"edit", "DECK", "99", "--word", "dusk"}, 1},
    Failure{"RemoveUnknownId",     {"remove", "DECK", "99"}, 1},
    Failure{"ImportMissingList",   {"import", "DECK", "--from", "MISSING"}, 1},
    Failure{"CheckWithoutFile",    {"check"}, 2},
    Failure{"DueMissingFile",      {"due", "MISSING"}, 1},
    Failure{"ReviewEmptyBook",     {"review", "EMPTY", "R"}, 1},
    Failure{"ReviewMissingFile",   {"review", "MISSING", "W", "--fast"}, 1},
    Failure{"ReviewBadAnswers",    {"review", "DECK", "RX"}, 2},
    Failure{"RenumberMissingFile", {"renumber", "MISSING", "--yes"}, 1},
    Failure{"MessageMissingFile",  {"message", "MISSING"}, 1},
    Failure{"UnknownCommand",      {"frobnicate", "DECK"}, 2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::tools
