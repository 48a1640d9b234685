/*
 * Checks the text side of connecting: splitting a connection string into an ordered list of key
 * and value pairs, and quoting a value so that it survives the split. A table of cases feeds one
 * parameterized test that compares whole lists, while malformed strings are tested apart because
 * they must throw Error. The last two tests join the pieces as a caller does: a quoted Data Source
 * is appended to other text or to ConnectionTemplate, and the result is parsed again. No
 * Connection is made here.
 */
#include "database/CardDatabase.h"
#include "database/Connection.h"

#include <gtest/gtest.h>

namespace varzelun::database {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
    // Also becomes the suffix of the generated test name, so it must be unique among the cases and
    // made of letters and digits.
    const char* name;
    std::string text;
    // Compared as a vector: the pairs must stand in the order of the text, and blanks inside a
    // value count.
    Pairs expected;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// output instead of the raw bytes of the struct.
void PrintTo(const ParseCase& parse, std::ostream* out) {
    *out << parse.name;
}

class ParseConnectionString : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseConnectionString, GivesThePairs) {
    EXPECT_EQ(parseConnectionString(GetParam().text), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ParseConnectionString, testing::Values(
    ParseCase{"Plain", "Provider=P;Data Source=d.mdb", {{"Provider", "P"}, {"Data Source", "d.mdb"}}},
    ParseCase{"BlanksAndLineBreaksAroundKeysAndValues", " \r\n Mode = Share Deny None ;\r\nData Source=x ",
              {{"Mode", "Share Deny None"}, {"Data Source", "x"}}},
    ParseCase{"EmptyQuotedValue", "Extended Properties=\"\";User ID=Admin", {{"Extended Properties", ""}, {"User ID", "Admin"}}},
    ParseCase{"DoubleQuotesKeepSemicolonsAndEquals", "Data Source=\"a;Provider=X.mdb\";Mode=Read",
              {{"Data Source", "a;Provider=X.mdb"}, {"Mode", "Read"}}},
    ParseCase{"DoubledQuoteInsideQuotes", "Data Source=\"say \"\"hi\"\".mdb\"", {{"Data Source", "say \"hi\".mdb"}}},
    ParseCase{"SingleQuotes", "Data Source='it''s; here'", {{"Data Source", "it's; here"}}},
    ParseCase{"QuotedValueKeepsItsBlanks", "Data Source=\"  x  \"  ;", {{"Data Source", "  x  "}}},
    ParseCase{"DoubledEqualsInKey", "a==b=c", {{"a=b", "c"}}},
    ParseCase{"EmptyPairsAndTrailingSemicolon", ";;Provider=P;;", {{"Provider", "P"}}},
    ParseCase{"ApostropheInsideKey", "Jet OLEDB:Don't Copy Locale on Compact=False", {{"Jet OLEDB:Don't Copy Locale on Compact", "False"}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(ParseConnectionStringErrors, MalformedTextFailsClearly) {
    // In turn: a key without an equals sign, a quote that is never closed, text after the closing
    // quote, and an empty key.
    for (const std::string text : {"Provider", "Data Source=\"unterminated", "Data Source=\"a\"b", "=value"}) {
        try {
            parseConnectionString(text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("The connection string is malformed"), std::string::npos);
        }
    }
}

TEST(QuoteConnectionValue, RoundTripsAnyPath) {
    for (const std::string path :
         {"/home/u/deck.mdb", "a;Provider=X.mdb", "it's \"quoted\"; =.mdb", " lead and trail ", ""}) {
        // The path stands between two other pairs, so a value that ended early or ran on would
        // show in its neighbours. Unquoted, "a;Provider=X.mdb" would split at its semicolon and
        // give a second Provider.
        const auto pairs = parseConnectionString("Provider=P;Data Source=" + quoteConnectionValue(path) + ";Mode=M");
        EXPECT_EQ(pairs, (Pairs{{"Provider", "P"}, {"Data Source", path}, {"Mode", "M"}})) << path;
    }
}

TEST(ConnectionTemplate, HoldsTheSeventeenSettingsAndEndsWithALineBreak) {
    const std::string text = ConnectionTemplate;
    // Must stop the test: with a shorter text, size() - 2 would wrap around and substr would
    // throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Nothing is put between the template and the new key, so the template itself has to end its
    // last setting with a semicolon. 17 settings and the Data Source make 18 pairs.
    const auto pairs = parseConnectionString(text + "Data Source=" + quoteConnectionValue("x.mdb"));
    ASSERT_EQ(pairs.size(), 18u);
    const Pairs settings(pairs.begin(), pairs.begin() + 17);
    // clang-format off
    EXPECT_EQ(settings, (Pairs{
        {"Provider", "Microsoft.Jet.OLEDB.4.0"}, {"User ID", "Admin"}, {"Mode", "Share Deny None"},
        {"Extended Properties", ""}, {"Jet OLEDB:System database", ""}, {"Jet OLEDB:Registry Path", ""},
        {"Jet OLEDB:Database Password", ""}, {"Jet OLEDB:Engine Type", "5"},
        {"Jet OLEDB:Database Locking Mode", "1"}, {"Jet OLEDB:Global Partial Bulk Ops", "2"},
        {"Jet OLEDB:Global Bulk Transactions", "1"}, {"Jet OLEDB:New Database Password", ""},
        {"Jet OLEDB:Create System Database", "False"}, {"Jet OLEDB:Encrypt Database", "False"},
        {"Jet OLEDB:Don't Copy Locale on Compact", "False"}, {"Jet OLEDB:Compact Without Replica Repair", "False"},
        {"Jet OLEDB:SFP", "False"}}));
    // clang-format on
    EXPECT_EQ(pairs.back(), (std::pair<std::string, std::string>{"Data Source", "x.mdb"}));
    // Every setting is written as key=value; and empty values as two double quotes.
    EXPECT_NE(text.find("Extended Properties=\"\";"), std::string::npos);
    // The first line break found is the one at the end, so the template holds no other.
    EXPECT_EQ(text.find("\r\n"), text.size() - 2);
}

} // namespace
} // namespace varzelun::database
