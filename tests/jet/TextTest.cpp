// Stored text and numbers to display texts: the decoders the whole export rests on.
#include "Text.h"
#include "ValueFormat.h"
#include "jet/WriterText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace varzelun::jet {
namespace {

// Checks the conversions between stored bytes or numbers and text, mostly through tables of cases
// that run as parameterised tests. A case pairs an input with its exact result; the test body
// makes the call and compares. Text is checked in both directions, from stored bytes to UTF-8 and
// from UTF-8 to UTF-16 units, with malformed input among the cases. Dates have a table of their
// own, while money, numeric, GUID and floating-point values share one plain test and one output
// string.
struct TextCase {
    // Becomes the suffix of the test's name, so it must be unique within its table and hold only
    // letters, digits or underscores.
    const char* name;
    // A leading FF FE selects the compressed form, one byte per character, in which a zero byte
    // switches to two-byte units and back. So 'a' 00 A9 06 00 'b' gives a, then U+06A9, then b.
    std::vector<std::uint8_t> bytes;
    std::string expected;
};

class TextDecoding : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDecoding, GivesUtf8) {
    // The text already in the string must survive: the decoder appends and does not overwrite.
    std::string out = "prefix:";
    appendJetText(GetParam().bytes.data(), GetParam().bytes.size(), out);
    EXPECT_EQ(out, "prefix:" + GetParam().expected);
}

// Splits UTF-16 units into bytes, low byte first. A character beyond U+FFFF arrives as two
// surrogate units: U+1F642 is D83D DE42 and becomes 3D D8 42 DE.
std::vector<std::uint8_t> ucs2(const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TextDecoding, ::testing::Values(
    TextCase{"Empty", {}, ""},
    TextCase{"Ucs2Ascii", ucs2(u"brief"), "brief"},
    TextCase{"Ucs2Persian", ucs2(u"کتاب‌ها"), "کتاب‌ها"},
    // Long enough for the vectorised path, mixing one-, two- and three-byte characters.
    TextCase{"Ucs2LongMixed", ucs2(u"abcdefgh كوتاه، مختصر abcdefgh € ok αβγδεζηθ end"),
             "abcdefgh كوتاه، مختصر abcdefgh € ok αβγδεζηθ end"},
    TextCase{"SurrogatePair", ucs2(u"smile 🙂"), "smile 🙂"},
    TextCase{"SurrogatePairAfterEightUnits", ucs2(u"12345678🙂👋 x"), "12345678🙂👋 x"},
    TextCase{"LoneHighSurrogate", {0x3D, 0xD8, 0x41, 0x00}, "\xEF\xBF\xBD" "A"},
    TextCase{"LoneLowSurrogate", {0x42, 0xDE}, "\xEF\xBF\xBD"},
    TextCase{"HighSurrogateAtEnd", {0x41, 0x00, 0x3D, 0xD8}, "A\xEF\xBF\xBD"},
    TextCase{"OddTrailingByteDropped", {0x41, 0x00, 0x42}, "A"},
    TextCase{"CompressedAscii", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
    TextCase{"CompressedLatin1", {0xFF, 0xFE, 'c', 'a', 'f', 0xE9}, "café"},
    TextCase{"CompressedLongAscii", {0xFF, 0xFE, 'T','h','e',' ','w','o','r','d','i','n','g',' ','o','f',' ','t','h','e',' ','c'},
             "The wording of the c"},
    TextCase{"CompressedToggle", {0xFF, 0xFE, 'a', 0x00, 0xA9, 0x06, 0x00, 'b'}, "aکb"},
    TextCase{"CompressedEndsInUnicodeMode", {0xFF, 0xFE, 'a', 0x00, 0x3D, 0xD8, 0x42, 0xDE}, "a🙂"},
    TextCase{"CompressedHalfCharacterDropped", {0xFF, 0xFE, 0x00, 0x41}, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

struct DateCase {
    const char* name;
    // Days from 1899-12-30, with the time of day in the size of the fraction even when negative:
    // -1.25 is one day back, then 06:00 forward on that day.
    double days;
    std::string expected;
};

// UTF-8 to the UTF-16 a row stores, and the first byte that is not UTF-8.
struct Utf8Case {
    const char* name;
    std::string text;
    std::optional<std::u16string> units;     // nullopt: not UTF-8
    std::optional<std::size_t> firstInvalid; // where, when not
};

class Utf8Conversion : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Conversion, GivesUnitsOrTheFirstBadByte) {
    const auto& c = GetParam();
    // Starts non-empty so that a successful conversion has to replace the old content; after a
    // refusal the content is not checked.
    std::u16string units = u"left over";
    EXPECT_EQ(utf8ToUtf16(c.text, units), c.units.has_value());
    if (c.units) {
        EXPECT_EQ(units, *c.units);
    }
    // The offset is that of the sequence's lead byte, not of the byte that breaks it: D8 A7 D8 'a'
    // gives 2, not 3.
    EXPECT_EQ(firstInvalidUtf8(c.text), c.firstInvalid);
    // Counts units, not characters: U+20AC followed by U+1F600 makes three.
    EXPECT_EQ(utf16Units(c.text), c.units ? std::optional<std::size_t>(c.units->size()) : std::nullopt);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Conversion, ::testing::Values(
    Utf8Case{"Empty", "", u"", std::nullopt},
    Utf8Case{"Latin", "abc", u"abc", std::nullopt},
    Utf8Case{"Persian", "\xDA\xA9\xD8\xAA\xD8\xA7\xD8\xA8 x", u"\u06A9\u062A\u0627\u0628 x", std::nullopt},
    Utf8Case{"TwoByteEdges", "\xC2\x80\xDF\xBF", u"\u0080\u07FF", std::nullopt},
    Utf8Case{"ThreeAndFourBytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600", std::nullopt},
    Utf8Case{"LoneContinuation", "ab\x80", std::nullopt, 2},
    Utf8Case{"TwoByteCutAtEnd", "ab\xD8", std::nullopt, 2},
    Utf8Case{"TwoByteLeadBeforeAscii", "\xD8\xA7\xD8" "a", std::nullopt, 2},
    Utf8Case{"Overlong", "a\xC0\x80", std::nullopt, 1},
    Utf8Case{"OverlongC1", "\xC1\xBF", std::nullopt, 0},
    Utf8Case{"Surrogate", "\xED\xA0\x80", std::nullopt, 0},
    Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", std::nullopt, 0}),
    [](const ::testing::TestParamInfo<Utf8Case>& testCase) { return testCase.param.name; });
// clang-format on

class DateFormatting : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFormatting, GivesIsoText) {
    std::string out;
    appendDateTime(GetParam().days, out);
    EXPECT_EQ(out, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DateFormatting, ::testing::Values(
    DateCase{"Base", 0.0, "1899-12-30 00:00:00"},
    DateCase{"Noon", 44532.5, "2021-12-02 12:00:00"},
    DateCase{"NegativeKeepsTimeOfDay", -1.25, "1899-12-29 06:00:00"},
    DateCase{"LeapDay", 36585.0, "2000-02-29 00:00:00"},
    DateCase{"RoundsToNextDay", 44532.0 + 86399.6 / 86400.0, "2021-12-03 00:00:00"},
    DateCase{"BeyondYear9999", 3e6, "3000000"},
    DateCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "NaN"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(NumberFormatting, MoneyNumericGuidAndFloats) {
    std::string out;
    // Money is an integer count of ten-thousandths, and all four decimals are printed.
    appendMoney(35000, out);
    EXPECT_EQ(out, "3.5000");
    out.clear();
    // The whole part is zero here and carries no sign, so the minus has to be written separately.
    appendMoney(-5, out);
    EXPECT_EQ(out, "-0.0005");
    out.clear();
    // The lowest 64-bit value has no positive counterpart in the same type, so a plain negation
    // would overflow.
    appendMoney(std::numeric_limits<std::int64_t>::min(), out);
    EXPECT_EQ(out, "-922337203685477.5808");

    // Scale 6: 50 325 000 / 10^6.
    const std::uint8_t numeric[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0xE6, 0xFF, 0x02};
    out.clear();
    // After the sign byte come 16 bytes of magnitude, of which the last four are the lowest word,
    // low byte first: 08 E6 FF 02 is 0x02FFE608, or 50325000.
    appendNumeric(numeric, 6, out);
    EXPECT_EQ(out, "50.325000");
    // 0x80 in the first byte marks a negative value. The magnitude 7 at scale 2 needs a padding
    // zero after the point.
    std::uint8_t negative[17] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
    out.clear();
    appendNumeric(negative, 2, out);
    EXPECT_EQ(out, "-0.07");
    // The largest magnitude, 2^128 - 1, exceeds 64-bit arithmetic; scale 0 prints no decimal
    // point.
    std::uint8_t big[17] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    out.clear();
    appendNumeric(big, 0, out);
    EXPECT_EQ(out, "340282366920938463463374607431768211455");

    // The first three groups are stored low byte first, so 78 56 34 12 prints as 12345678; the
    // last eight bytes print in stored order.
    const std::uint8_t guid[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                                   0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    out.clear();
    appendGuid(guid, out);
    EXPECT_EQ(out, "{12345678-1234-5678-9ABC-DEF001234567}");

    out.clear();
    appendFloat(444.555, out);
    EXPECT_EQ(out, "444.555");
    out.clear();
    appendFloat(0.1, out);
    EXPECT_EQ(out, "0.1");
    out.clear();
    // Fifteen significant digits are kept, which also hides the binary error in values such as
    // 0.1.
    appendFloat(1.0 / 3.0, out);
    EXPECT_EQ(out, "0.333333333333333");
    out.clear();
    // A Single needs fewer digits than a Double: 0.1f widened and printed to fifteen would show
    // 0.100000001490116.
    appendSingle(0.1f, out);
    EXPECT_EQ(out, "0.1");
}

} // namespace
} // namespace varzelun::jet
