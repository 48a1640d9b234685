// The integer conversion over a table of accepted and rejected texts, with the exact error text.
#include "review/IntegerConversion.h"
#include "jet/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace varzelun::review {
namespace {

// Runs strToInt over a table, one test per row, with GoogleTest handing the row to the test body
// through GetParam. The optional in the row chooses the check: a present value must equal the
// result, while nullopt demands an Error whose message quotes the text of that row. The rows share
// no state, so their order is free and a new case needs only a new row.
struct Conversion {
    // Becomes the suffix of the generated test name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Handed to strToInt unchanged and quoted again in the expected message, so blanks and tabs in
    // it are significant.
    std::string text;
    std::optional<std::int32_t> value; // nullopt: the conversion fails
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Conversion. The quotes make an empty text or outer blanks visible in a failure report.
void PrintTo(const Conversion& conversion, std::ostream* out) {
    *out << '"' << conversion.text << '"';
}

class IntegerConversionTest : public testing::TestWithParam<Conversion> {};

// Both kinds of row pass through this one body, and each leaves it by a different path.
TEST_P(IntegerConversionTest, ConvertsOrFailsWithTheConversionError) {
    const Conversion& c = GetParam();
    // Tests whether a value is present, not whether it is nonzero: the row "-0" expects 0 and
    // still takes this branch.
    if (c.value) {
        // Stands outside the try block, so an Error for a text that should be accepted escapes and
        // fails the row.
        EXPECT_EQ(strToInt(c.text), *c.value);
        return;
    }
    try {
        strToInt(c.text);
        // Reached only when strToInt returned normally; without it a wrongly accepted text would
        // pass unnoticed.
        FAIL() << "accepted '" << c.text << "'";
    } catch (const Error& error) {
        // The text must come back exactly as given, not trimmed: for "12 " the message has to be
        // "'12 ' is not a valid integer value". An exception not derived from Error is not caught
        // here and fails the row as well.
        EXPECT_EQ(std::string(error.what()), "'" + c.text + "' is not a valid integer value");
    }
}

// clang-format off
const Conversion conversions[] = {
    // Plain decimal, as integer fields display.
    {"Zero",                 "0",                     0},
    {"Decimal",              "40",                    40},
    {"LeadingZeros",         "007",                   7},
    {"NegativeDecimal",      "-3",                    -3},
    {"MinusZero",            "-0",                    0},
    {"PlusSign",             "+7",                    7},
    {"LeadingBlanks",        "   12",                 12},
    {"BlanksBeforeSign",     " -12",                  -12},
    {"Largest",              "2147483647",            2147483647},
    {"Smallest",             "-2147483648",           -2147483647 - 1},
    {"ZerosBeforeLargest",   "00000000002147483647",  2147483647},
    // Hexadecimal after $, x, X, 0x, 0X; digits in either case.
    {"Dollar",               "$1A",                   26},
    {"DollarLowerCase",      "$1a",                   26},
    {"LowerX",               "x1F",                   31},
    {"UpperX",               "X1f",                   31},
    {"ZeroLowerX",           "0x10",                  16},
    {"ZeroUpperX",           "0X2a",                  42},
    {"NegativeHex",          "-$10",                  -16},
    {"PlusHex",              "+0x1F",                 31},
    {"BlanksBeforeHex",      "  $A",                  10},
    {"HexZerosBeyond8Digits","$000000001",            1},
    // Hexadecimal may use all 32 bits, which are read as a signed 32-bit value; a sign negates
    // those bits in 32 bits.
    {"HexLargest",           "$7FFFFFFF",             2147483647},
    {"HexTopBit",            "$80000000",             -2147483647 - 1},
    {"HexAllBits",           "$FFFFFFFF",             -1},
    {"NegatedHexAllBits",    "-$FFFFFFFF",            1},
    {"NegatedHexTopBit",     "-$80000000",            -2147483647 - 1},
    // Rejected.
    {"Empty",                "",                      std::nullopt},
    {"OnlyBlanks",           "   ",                   std::nullopt},
    {"TrailingBlank",        "12 ",                   std::nullopt},
    {"InnerBlank",           "1 2",                   std::nullopt},
    {"BlankAfterSign",       "- 1",                   std::nullopt},
    {"TabIsNoBlank",         "\t12",                  std::nullopt},
    {"OnlySign",             "-",                     std::nullopt},
    {"TwoSigns",             "+-1",                   std::nullopt},
    {"Fraction",             "1.5",                   std::nullopt},
    {"Exponent",             "1e3",                   std::nullopt},
    {"Letters",              "abc",                   std::nullopt},
    {"TrailingLetter",       "12a",                   std::nullopt},
    {"TooLarge",             "2147483648",            std::nullopt},
    {"TooSmall",             "-2147483649",           std::nullopt},
    {"FarTooLarge",          "99999999999999999999",  std::nullopt},
    {"DollarAlone",          "$",                     std::nullopt},
    {"ZeroXAlone",           "0x",                    std::nullopt},
    {"SignedXAlone",         "-x",                    std::nullopt},
    {"HexBeyond32Bits",      "$100000000",            std::nullopt},
    {"NotAHexDigit",         "0x1G",                  std::nullopt},
    {"SignAfterDollar",      "$-1",                   std::nullopt},
    {"TwoHexPrefixes",       "$0x1",                  std::nullopt},
    {"FullWidthDigits",      "\xEF\xBC\x91\xEF\xBC\x92", std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, IntegerConversionTest, testing::ValuesIn(conversions),
                         [](const testing::TestParamInfo<Conversion>& param) { return param.param.name; });

} // namespace
} // namespace varzelun::review
