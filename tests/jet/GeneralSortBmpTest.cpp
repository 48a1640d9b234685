// Every code point of the Basic Multilingual Plane as a one-character word: our text keys against
// the independent Jet writer's, ascending (its `keys`) and descending (the entries of a descending
// index it wrote). Lone surrogates cannot be stored as text: the writer stores U+FFFD in their
// place (its `keys` then shows U+FFFD's key), which the test checks instead of skipping them; the
// entries of its index still hold the lone surrogates' own keys, which are compared too.
#include "OracleSupport.h"

#include "GeneralSortOrder.h"
#include "jet/Database.h"
#include "jet/IndexKey.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

namespace varzelun::jet::testing {
namespace {

constexpr char32_t SurrogateFirst = 0xD800;
constexpr char32_t SurrogateLast = 0xDFFF;
constexpr char32_t ReplacementCharacter = 0xFFFD;

bool isSurrogate(char32_t c) {
    return c >= SurrogateFirst && c <= SurrogateLast;
}

std::string codePointName(char32_t c) {
    char name[12];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// Our key of the oracle's index on (w, n): the one-character word, then the row's number.
std::string ourKey(char16_t word, std::int64_t n) {
    std::string key = generalTextKey(std::u16string_view(&word, 1));
    appendColumnKey(ColumnType::Long, true, Value::ofInteger(n), key);
    return key;
}

class GeneralSortBmpTest : public OracleWordsSuite<GeneralSortBmpTest> {
protected:
    static void SetUpTestSuite() {
        makeTable("bmp", R"("type":"text","length":255)", 0x10000,
                  [](std::size_t c) { return std::u16string(1, static_cast<char16_t>(c)); });
    }
};

TEST_F(GeneralSortBmpTest, EveryStorableCodePointHasTheOraclesAscendingKey) {
    const auto keys = keysById(s_keys.output);
    ASSERT_EQ(keys.size(), 0x10000U);
    std::size_t mismatches = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (isSurrogate(c)) {
            continue;
        }
        const std::string ours = ourKey(static_cast<char16_t>(c), c);
        const std::string& theirs = keys.at(c);
        if (ours != theirs && ++mismatches <= 20) {
            ADD_FAILURE() << codePointName(c) << ": ours " << hex(ours) << ", oracle " << hex(theirs);
        }
    }
    EXPECT_EQ(mismatches, 0U) << "code points whose keys differ";
}

TEST_F(GeneralSortBmpTest, LoneSurrogatesAreStoredAsTheReplacementCharacter) {
    const auto keys = keysById(s_keys.output);
    const auto replacement = static_cast<char16_t>(ReplacementCharacter);
    for (char32_t c = SurrogateFirst; c <= SurrogateLast; ++c) {
        ASSERT_EQ(hex(keys.at(c)), hex(ourKey(replacement, c))) << codePointName(c);
    }
    // What the file holds: a word a lone surrogate was written as reads back as U+FFFD.
    const auto database = Database::open(s_path, OpenMode::ReadOnly);
    const Table& table = database->table("bmp");
    std::size_t replaced = 0;
    for (auto cursor = database->scan(table); cursor.next();) {
        const auto n = static_cast<char32_t>(cursor.value(table.columnIndex("n")).integer);
        if (isSurrogate(n)) {
            EXPECT_EQ(cursor.value(table.columnIndex("w")).text, "\xEF\xBF\xBD") << codePointName(n);
            ++replaced;
        }
    }
    EXPECT_EQ(replaced, SurrogateLast - SurrogateFirst + 1);
}

TEST_F(GeneralSortBmpTest, EveryCodePointHasTheDescendingKeyOfTheOraclesIndexPages) {
    expectDescendingIndexKeys(
        s_path, "bmp", 0x10000,
        [](std::int64_t n, const Value& w) {
            std::string ours;
            if (isSurrogate(static_cast<char32_t>(n))) {
                // The writer indexes the word it was given, the lone surrogate, though it stores U+FFFD.
                const auto unit = static_cast<char16_t>(n);
                ours = "\x80";
                appendGeneralSortKey(std::u16string_view(&unit, 1), false, ours);
            } else {
                appendColumnKey(ColumnType::Text, false, w, ours);
            }
            return ours;
        },
        [](std::int64_t n) { return codePointName(static_cast<char32_t>(n)); });
}

} // namespace
} // namespace varzelun::jet::testing
