#include "JetGeneralCollation.h"

#include <gtest/gtest.h>

#include <random>

namespace varzelun::database {
namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(JetGeneralCollation, OrdersTheReferenceListAsJetDoes) {
    // Jet's General order of a mixed list; neighbours that Jet holds equal are marked with "=".
    const std::vector<std::pair<std::string, bool>> list = {
        {"10", false},         {"1-0", false},       {"9", false},      {"a", false},           {"A", true},
        {"abc", false},        {"-abc", false},      {"\u00E6", false}, {"ae", true},           {"af", false},
        {"b", false},          {"B", true},          {"co op", false},  {"co_op", false},       {"coop", false},
        {"Coop", true},        {"COOP", true},       {"co-op", false},  {"Co-Op", true},        {"co\u00F6p", false},
        {"cop", false},        {"eclair", false},    {"Eclair", true},  {"\u00E9clair", false}, {"ecole", false},
        {"\u00E9cole", false}, {"\u00C9cole", true}, {"its", false},    {"it's", false},        {"it\u015B", false},
        {"oneil", false},      {"o'neil", false},    {"O'Neil", true},  {"onion", false},       {"\u00DF", false},
        {"ss", true},          {"st", false},        {"Zoe", false},    {"zoe", true},          {"ZOE", true},
        {"Zo\u00EB", false},   {"zo\u00EB", true}};
    const JetGeneralCollation collation;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto& [before, _] = list[i - 1];
        const auto& [after, equal] = list[i];
        if (equal) {
            EXPECT_EQ(collation.compare(before, after), 0) << before << " = " << after;
        } else {
            EXPECT_LT(collation.compare(before, after), 0) << before << " < " << after;
            EXPECT_GT(collation.compare(after, before), 0) << after << " > " << before;
        }
    }
}

TEST(JetGeneralCollation, AsciiRankTableAgreesWithIcu) {
    // Text built from a small alphabet meets every kind of ASCII character often, with many equal
    // prefixes and texts that differ only in case or in tie-breakers.
    const std::string alphabet = "aAbBzZ09 _!~+=-'\t\x01\x7F";
    std::mt19937 random(20240611);
    auto randomText = [&] {
        std::string text(random() % 6, ' ');
        for (char& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        return text;
    };
    const JetGeneralCollation collation;
    for (int i = 0; i < 20000; ++i) {
        const std::string a = randomText();
        std::string b = i % 2 ? randomText() : a;
        if (i % 2 == 0 && !b.empty()) {
            b[random() % b.size()] = alphabet[random() % alphabet.size()];
        }
        const int order = sign(collation.compare(a, b));
        ASSERT_EQ(order, sign(collation.compareWithIcu(a, b)))
            << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
        // The sort key used to presort agrees wherever it decides.
        const auto keyA = collation.asciiPrefixKey(a);
        const auto keyB = collation.asciiPrefixKey(b);
        ASSERT_TRUE(keyA && keyB);
        if (*keyA != *keyB) {
            ASSERT_EQ(order, *keyA < *keyB ? -1 : 1)
                << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
        }
    }
}

TEST(JetGeneralCollation, NonAsciiTextAndTieBreakers) {
    const JetGeneralCollation collation;
    EXPECT_LT(collation.compare("\u03B1", "\u0430"), 0);             // Greek before Cyrillic
    EXPECT_LT(collation.compare("zebra", "\u03B1"), 0);              // Latin before Greek
    EXPECT_EQ(collation.compare("\u0391\u0392", "\u03B1\u03B2"), 0); // Greek case ignored
    EXPECT_LT(collation.compare("co\u00ADop", "co\u2010op"), 0);     // soft hyphen < hyphen, both tie-breakers
    EXPECT_LT(collation.compare("coop", "co\u2014op"), 0);
    EXPECT_LT(collation.compare("co\u2014op", "cop"), 0);
    EXPECT_LT(collation.compare("it\u2019s", "its"), 0);     // the typographic apostrophe counts, as punctuation
    EXPECT_EQ(collation.compare("\xFF", "\xEF\xBF\xBD"), 0); // ill-formed bytes compare as U+FFFD
    EXPECT_FALSE(collation.asciiPrefixKey("caf\u00E9").has_value());
}

} // namespace
} // namespace varzelun::database
