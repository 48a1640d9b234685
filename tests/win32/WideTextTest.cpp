// The texts of the front end: cut to the shell's fixed buffers (never half a surrogate pair), line
// breaks for the memos and the balloons, the direction of a text, UTF-8 in and out, and the name
// filter of the open-file dialog.
#include "WideText.h"
#include "Win32Prompts.h"

#include <gtest/gtest.h>

#include <string>

namespace varzelun::win32 {
namespace {

// Two tables drive the checks of cutting and line breaks, and plain expectations cover direction,
// UTF-8 and dialog filters. Each table row becomes one test named after its first field, so names
// must be unique within a table and hold only letters, digits or underscores. The functions under
// test get all they need as arguments, so no test depends on another or on a window.
struct CutCase {
    const char* name;
    std::wstring text;
    std::size_t units;
    std::wstring expected;
};

class LeftUnitsTest : public ::testing::TestWithParam<CutCase> {};

// The limit counts UTF-16 units, not letters. A cut that would part a surrogate pair drops the
// whole pair, so the result may be one unit shorter than the limit.
TEST_P(LeftUnitsTest, FitsTheBufferWithoutHalfAPair) {
    EXPECT_EQ(leftUnits(GetParam().text, GetParam().units), GetParam().expected);
}

// After 126 letters the pair takes units 127 and 128, so a limit of 127 leaves just the letters.
// After 125 it ends exactly at 127 and stays, and only the "y" is lost.
const std::wstring Emoji = L"\U0001F600"; // two UTF-16 units

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LeftUnitsTest, ::testing::Values(
    CutCase{"Empty",                L"",                               127, L""},
    CutCase{"Shorter",              L"Varzelun : deck",                127, L"Varzelun : deck"},
    CutCase{"ExactlyTheHint",       std::wstring(127, L'x'),           127, std::wstring(127, L'x')},
    CutCase{"HintOfPersian",        std::wstring(130, L'\u0644'),      127, std::wstring(127, L'\u0644')},
    CutCase{"BalloonTitle",         std::wstring(64, L'a'),            63,  std::wstring(63, L'a')},
    CutCase{"BalloonText",          std::wstring(300, L'b'),           255, std::wstring(255, L'b')},
    CutCase{"PairAcrossTheEnd",     std::wstring(126, L'x') + Emoji,   127, std::wstring(126, L'x')},
    CutCase{"PairJustInside",       std::wstring(125, L'x') + Emoji + L"y", 127, std::wstring(125, L'x') + Emoji}),
    [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });
// clang-format on

struct LinesCase {
    const char* name;
    std::wstring text;
    std::wstring memo;
    std::wstring balloon;
};

class LinesTest : public ::testing::TestWithParam<LinesCase> {};

// A CR directly before an LF forms one break with it, and both functions keep that pair. Any other
// CR or LF becomes CR LF for the memo and LF for the balloon. In "a\r\r\nb\nc" the first CR stands
// alone and the second pairs with the LF, so the memo gets two breaks before "b", not three.
TEST_P(LinesTest, BreaksWhereTheTextBreaks) {
    EXPECT_EQ(editLines(GetParam().text), GetParam().memo);
    EXPECT_EQ(balloonLines(GetParam().text), GetParam().balloon);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LinesTest, ::testing::Values(
    LinesCase{"None",       L"one line",       L"one line",         L"one line"},
    LinesCase{"CrLf",       L"a\r\nb",         L"a\r\nb",           L"a\r\nb"},
    LinesCase{"LoneCr",     L"a\rb",           L"a\r\nb",           L"a\nb"},
    LinesCase{"LoneLf",     L"a\nb",           L"a\r\nb",           L"a\nb"},
    LinesCase{"CrAtTheEnd", L"a\r",            L"a\r\n",            L"a\n"},
    LinesCase{"Mixed",      L"a\r\r\nb\nc",    L"a\r\n\r\nb\r\nc",  L"a\n\r\nb\nc"}),
    [](const ::testing::TestParamInfo<LinesCase>& param) { return std::string(param.param.name); });
// clang-format on

TEST(DirectionTest, FollowsTheFirstStrongLetter) {
    EXPECT_TRUE(startsRightToLeft(L" \u0646\u0645\u0627\u064A\u0634 \u067E\u064A\u0627\u0645:"));
    // Digits and spaces have no strong direction, so the search passes over "12 " and the Persian
    // letter decides.
    EXPECT_TRUE(startsRightToLeft(L"12 \u06A9\u0627\u0631\u062A"));
    EXPECT_FALSE(startsRightToLeft(L"He was candid. \u0646"));
    // With no strong letter at all, as here and in the empty text, the answer is left to right.
    EXPECT_FALSE(startsRightToLeft(L"-3"));
    EXPECT_FALSE(startsRightToLeft(L""));
}

// Each byte that cannot be decoded gives its own U+FFFD: the cut sequence two, the encoded
// surrogate three. The literals are split because a following "b", "c" or "d" would be read as
// part of the hex escape.
TEST(Utf8Test, RoundTripsAndReplacesWhatIsNotUtf8) {
    const std::string persian = "بانك اكسس \xF0\x9F\x98\x80";
    EXPECT_EQ(utf8(wide(persian)), persian);
    // Two words of four letters, two spaces and an emoji of two units: 4 + 1 + 4 + 1 + 2 = 12.
    EXPECT_EQ(wide(persian).size(), 12u);
    // A lone continuation byte, a cut sequence, an overlong form and an encoded surrogate.
    EXPECT_EQ(wide("a\x80"
                   "b\xE2\x82"
                   "c\xC0\xAF"
                   "d\xED\xA0\x80"),
              L"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFD");
    // The half pair is added by a cast, since a literal may not name a surrogate. EF BF BD is
    // U+FFFD in UTF-8.
    EXPECT_EQ(utf8(std::wstring(L"x") + wchar_t(0xD800) + L"y"), "x\xEF\xBF\xBDy");
}

// The s suffix keeps the embedded nulls; a plain literal would end at the first one. The filter is
// a caption and a pattern, each ended by a null, with one more null to close the list. The pattern
// comes from the parentheses, and without them it is *.*.
TEST(DialogFilterTest, ShowsTheCaptionAndFiltersByThePattern) {
    using namespace std::string_literals;
    EXPECT_EQ(dialogFilter("بانك اكسس (*.mdb)"), L"\u0628\u0627\u0646\u0643 \u0627\u0643\u0633\u0633\0*.mdb\0\0"s);
    EXPECT_EQ(dialogFilter("Decks (*.mdb;*.accdb)"), L"Decks\0*.mdb;*.accdb\0\0"s);
    EXPECT_EQ(dialogFilter("Every file"), L"Every file\0*.*\0\0"s);
}

} // namespace
} // namespace varzelun::win32
