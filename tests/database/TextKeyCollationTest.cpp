/*
 * Checks the static text comparison by the sign of its result, first along a list already in the
 * expected order and then on bytes that are not valid UTF-8. The list is walked in neighbouring
 * pairs, so a failure names the two texts that are out of order.
 */
#include "TextKeyCollation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varzelun::database {
namespace {

// The flag belongs to the later text of a pair: {"A", true} says that "A" equals the "a" before
// it, and false says that the text sorts strictly after its predecessor.
TEST(TextKeyCollation, OrdersTheReferenceListAsJetDoes) {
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
    // Starts at 1 because the first text has no predecessor.
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto& [before, _] = list[i - 1];
        const auto& [after, equal] = list[i];
        if (equal) {
            EXPECT_EQ(TextKeyCollation::compare(before, after), 0) << before << " = " << after;
        } else {
            // Both directions are checked, so a comparison that answers "less" whatever the order
            // of its arguments fails.
            EXPECT_LT(TextKeyCollation::compare(before, after), 0) << before << " < " << after;
            EXPECT_GT(TextKeyCollation::compare(after, before), 0) << after << " > " << before;
        }
    }
}

// The byte 0xFF cannot occur in UTF-8. It must follow "zzz" from either side, and two such texts
// still need an order between them: 0xFE before 0xFF, and equal bytes equal.
TEST(TextKeyCollation, TextsWithoutAKeySortLastByTheirBytes) {
    EXPECT_LT(TextKeyCollation::compare("zzz", "\xFF"), 0);
    EXPECT_GT(TextKeyCollation::compare("\xFF", "zzz"), 0);
    EXPECT_LT(TextKeyCollation::compare("\xFE", "\xFF"), 0);
    EXPECT_EQ(TextKeyCollation::compare("\xFF", "\xFF"), 0);
}

} // namespace
} // namespace varzelun::database
