// Text keys of words against the independent Jet writer's, ascending (its `keys`) and descending
// (the entries of a descending index it wrote): random words that mix scripts, case, accents,
// combining marks, kana, tie-break and ignored characters, blanks and characters outside the BMP;
// every high and every low surrogate inside a pair; and values longer than an index holds.
#include "OracleSupport.h"

#include "jet/Database.h"
#include "jet/IndexKey.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace varzelun::jet::testing {
namespace {

// Both ends are inclusive, so a single character is a range whose ends are equal.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters the words are made of, a range drawn with the weight of its place in this list.
const std::vector<Range>& alphabet() {
    // Each entry is equally likely whatever its width, so a narrow range gives its characters far
    // more often than a wide one: the entry for the hyphen alone is drawn about once in 50 times.
    // Any edit here also changes the words a given seed produces.
    static const std::vector<Range> ranges = {
        {U'a', U'z'},       {U'A', U'Z'},       {U'0', U'9'},       {U'-', U'-'},        {U'\'', U'\''},
        {U' ', U' '},       {U'!', U'/'},       {U':', U'@'},       {U'[', U'`'},        {U'{', U'~'},
        {0x00C0, 0x00FF},   {0x0100, 0x017F},   {0x0180, 0x024F},   {0x0300, 0x036F},    {0x02B0, 0x02FF},
        {0x00A0, 0x00BF},   {0x0001, 0x001F},   {0x007F, 0x009F},   {0x2010, 0x2027},    {0x200B, 0x200F},
        {0x0621, 0x063A},   {0x0641, 0x0655},   {0x0660, 0x066D},   {0x067E, 0x067E},    {0x0686, 0x0686},
        {0x0698, 0x0698},   {0x06A9, 0x06A9},   {0x06AF, 0x06AF},   {0x06CC, 0x06CC},    {0x06C0, 0x06C0},
        {0x06F0, 0x06F9},   {0x0391, 0x03C9},   {0x0400, 0x045F},   {0x05D0, 0x05EA},    {0x0E01, 0x0E5B},
        {0x0900, 0x097F},   {0x3041, 0x3096},   {0x30A1, 0x30FA},   {0xFF61, 0xFF9F},    {0x4E00, 0x9FA5},
        {0xAC00, 0xD7A3},   {0xFF01, 0xFF5E},   {0xFB50, 0xFDFF},   {0xFE70, 0xFEFC},    {0xE000, 0xF8FF},
        {0x1F600, 0x1F64F}, {0x20000, 0x2A6D6}, {0x1D400, 0x1D7FF}, {0x10000, 0x10FFFF}, {0x0000, 0xD7FF},
    };
    return ranges;
}

// Takes code points up to 0x10FFFF. One outside the BMP becomes a pair: U+1F600 less 0x10000 is
// 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
void appendCodePoint(char32_t c, std::u16string& units) {
    if (c < 0x10000) {
        units.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Expects each high surrogate to be followed by its low one, as in the words built below; the
// second unit is not checked.
std::string toUtf8(std::u16string_view units) {
    std::string utf8;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
            // Joining the pair first gives one four-byte sequence instead of two of three bytes.
            // The increment consumes the low surrogate, so the loop does not visit it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The shift binds tighter than the OR: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29
            // = 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | c >> 6));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | c >> 12));
            utf8.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | c >> 18));
            utf8.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

// A word's position in the result is its row number in the oracle's table and the id its key is
// looked up by, so the order must not change between building the table and comparing.
std::vector<std::u16string> testWords() {
    std::vector<std::u16string> words = {
        u"",
        u"a",
        u"co-op",
        u"coop",
        u"Co-Op",
        u"co\u00f6p",
        u"it's",
        u"its",
        u"it\u2019s",
        u"o'neil",
        u"\u00e6",
        u"ae",
        u"\u00df",
        u"ss",
        u"\u00e9clair",
        u"e\u0301clair",
        u"\u0301a",
        u"\u0301\u0301-a",
        u"--",
        u"-",
        u"a  ",
        u"  a",
        u"a\u00a0",
        u"\u06a9\u062a\u0627\u0628",
        u"\u0643\u062a\u0627\u0628",
        u"\u0645\u06cc\u200c\u0631\u0648\u0645",
        u"\u06f1\u06f2",
        u"12",
        u"\u0622\u0628",
        u"\u0623\u0628",
        u"\u3041\u3042\u30a1\u30a2",
        u"\u30ab\u30ac-\u304b",
        u"\U0001F600",
        u"a\U00020000b",
        u"\u00e9-\u3041",
    };
    // The fixed seed repeats the same words on every run with one standard library. The
    // distributions' algorithms are left to the implementation, so another library may draw other
    // words.
    std::mt19937 random(20261215);
    const auto& ranges = alphabet();
    std::uniform_int_distribution<std::size_t> length(1, 12);
    std::uniform_int_distribution<std::size_t> range(0, ranges.size() - 1);
    auto randomCharacter = [&] {
        const Range r = ranges[range(random)];
        char32_t c = std::uniform_int_distribution<char32_t>(r.first, r.last)(random);
        return c >= 0xD800 && c <= 0xDFFF ? U'x' : c; // lone surrogates cannot be stored
    };
    for (int i = 0; i < 6000; ++i) {
        std::u16string word;
        // The length counts characters, not code units: 12 characters outside the BMP make 24
        // units.
        for (std::size_t n = length(random); n > 0; --n) {
            appendCodePoint(randomCharacter(), word);
        }
        words.push_back(word);
    }
    // Every high and every low surrogate, each inside a pair.
    for (char16_t i = 0; i < 1024; ++i) {
        // Since 7 and 11 are odd, multiplying by them modulo 1024 reaches every value once, so
        // both lines cover all high and all low surrogates, with different partners. For i = 200
        // the low one here is 0xDC00 + 376.
        words.push_back(std::u16string(u"a") + char16_t(0xD800 + i) + char16_t(0xDC00 + (i * 7) % 1024) + u"b");
        words.push_back(std::u16string(1, char16_t(0xD800 + (i * 11) % 1024)) + char16_t(0xDC00 + i));
    }
    // Past the 255 code units an index holds: cut inside a pair, before blanks, inside accents.
    for (std::size_t n = 250; n <= 260; ++n) {
        // At n = 255 the 254 letters leave room for the high surrogate only; at 254 the pair just
        // fits, and at 256 it lies wholly past the limit.
        words.push_back(std::u16string(n - 1, u'b') + u"\U0001F600");
        // At n = 253 the first 255 units end in both blanks, at 254 in one, and at 255 in none.
        words.push_back(std::u16string(n, u'x') + u"  y");
        std::u16string accented;
        // May end one unit past n, when the last character is a pair.
        while (accented.size() < n) {
            appendCodePoint(randomCharacter(), accented);
        }
        words.push_back(accented);
        // From 0 to 10 blanks after 254 letters, so the limit falls after the first blank once n
        // exceeds 250.
        words.push_back(std::u16string(254, u'c') + std::u16string(n - 250, u' '));
    }
    return words;
}

class GeneralSortWordsTest : public OracleWordsSuite<GeneralSortWordsTest> {
protected:
    static void SetUpTestSuite() {
        // Must be filled before makeTable, which takes both the row count and each row's text from
        // it. The column is a memo because some words exceed 255 units.
        s_words = testWords();
        makeTable("words", R"("type":"memo")", s_words.size(), [](std::size_t n) { return s_words[n]; });
    }

    static std::string describe(std::size_t n) {
        std::string units;
        // Only the first 40 units are printed, to keep failures on the long words readable; the
        // full length is given beside them.
        for (const char16_t unit : s_words[n].substr(0, 40)) {
            char text[8];
            std::snprintf(text, sizeof text, " %04X", static_cast<unsigned>(unit));
            units += text;
        }
        return "word " + std::to_string(n) + " (" + std::to_string(s_words[n].size()) + " units:" + units + ")";
    }

    static inline std::vector<std::u16string> s_words;
};

TEST_F(GeneralSortWordsTest, AscendingKeysFromUtf8AreTheOracles) {
    const auto keys = keysById(s_keys.output);
    ASSERT_EQ(keys.size(), s_words.size());
    std::size_t mismatches = 0;
    for (std::size_t n = 0; n < s_words.size(); ++n) {
        // This goes through the UTF-8 text of a Value, while the order test below feeds UTF-16 to
        // generalTextKey. The row number is the second key column, as in the oracle's index.
        const std::string ours = encodeIndexKey({{ColumnType::Memo, true}, {ColumnType::Long, true}},
                                                {Value::ofText(toUtf8(s_words[n])), Value::ofInteger(std::int64_t(n))});
        // Every mismatch is counted, but only the first 20 are printed.
        if (ours != keys.at(std::int64_t(n)) && ++mismatches <= 20) {
            ADD_FAILURE() << describe(n) << ": ours " << hex(ours) << ", oracle " << hex(keys.at(std::int64_t(n)));
        }
    }
    EXPECT_EQ(mismatches, 0U) << "words whose keys differ";
}

TEST_F(GeneralSortWordsTest, OurKeysComparedAsStringsGiveTheOraclesOrder) {
    std::vector<std::string> ours;
    for (const auto& [n, theirs] : keyLines(s_keys.output)) {
        // The row number is left out, so words may share a key. The sorted check accepts equal
        // neighbours, and std::string compares bytes as unsigned, so 0x80 sorts after 0x7F.
        ours.push_back(generalTextKey(s_words.at(static_cast<std::size_t>(n))));
    }
    ASSERT_EQ(ours.size(), s_words.size());
    const auto unordered = std::is_sorted_until(ours.begin(), ours.end());
    EXPECT_EQ(unordered, ours.end()) << "out of order at position " << (unordered - ours.begin());
    // Rules out keys that are all equal, which would pass the sorted check.
    EXPECT_LT(ours.front(), ours.back());
}

TEST_F(GeneralSortWordsTest, DescendingKeysAreThoseOfTheOraclesIndexPages) {
    expectDescendingIndexKeys(
        s_path, "words", s_words.size(),
        [](std::int64_t n, const Value&) {
            // The value handed in is ignored: the key is rebuilt from the original word, found by
            // its row number.
            std::string ours;
            appendColumnKey(ColumnType::Memo, false, Value::ofText(toUtf8(s_words.at(static_cast<std::size_t>(n)))),
                            ours);
            return ours;
        },
        [](std::int64_t n) { return describe(static_cast<std::size_t>(n)); });
}

} // namespace
} // namespace varzelun::jet::testing
