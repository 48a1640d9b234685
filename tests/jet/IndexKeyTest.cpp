// Index key layouts of the column types the oracle cannot make (Money, Single, GUID) and of a null
// Yes/No, worked out by hand from the layout; and the values appendColumnKey() refuses.
#include "OracleSupport.h"

#include "jet/IndexKey.h"

#include <gtest/gtest.h>

namespace varzelun::jet::testing {
namespace {

struct LayoutCase {
    const char* name;
    ColumnType type;
    bool ascending;
    // The value may be of another kind than the column: ofInteger(1) in a Single column must
    // encode as 1.0, bits 3f800000, which gives bf800000 after the flag byte.
    Value value;
    // A value starts with 7f ascending or 80 descending; a null Money is 00 or ff alone. Money
    // follows as eight big-endian bytes with the sign bit flipped: 35000 is 88b8, so
    // 80000000000088b8, and descending inverts them all. A negative Single has every bit inverted,
    // not just the sign: -2.0 is c0000000 and becomes 3fffffff, so more negative numbers sort
    // lower. A descending GUID inverts its value bytes and turns the closing 08 into f7, but keeps
    // the 09 in the middle.
    const char* key; // hex
};

// GoogleTest finds this overload through the argument's namespace and prints the name in failures
// instead of the struct's raw bytes.
void PrintTo(const LayoutCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class IndexKeyLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(IndexKeyLayoutTest, ColumnKeyBytes) {
    // Starts empty because appendColumnKey() adds to the end, so the comparison sees this column's
    // key alone.
    std::string key;
    appendColumnKey(GetParam().type, GetParam().ascending, GetParam().value, key);
    EXPECT_EQ(hex(key), GetParam().key);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Types, IndexKeyLayoutTest, ::testing::Values(
    LayoutCase{"MoneyPositive",       ColumnType::Money,   true,  Value::ofMoney(35000),  "7f80000000000088b8"},
    LayoutCase{"MoneyPositiveDesc",   ColumnType::Money,   false, Value::ofMoney(35000),  "807fffffffffff7747"},
    LayoutCase{"MoneyNegative",       ColumnType::Money,   true,  Value::ofMoney(-10000), "7f7fffffffffffd8f0"},
    LayoutCase{"MoneyNull",           ColumnType::Money,   true,  Value::null(), "00"},
    LayoutCase{"MoneyNullDesc",       ColumnType::Money,   false, Value::null(), "ff"},
    LayoutCase{"SinglePositive",      ColumnType::Single,  true,  Value::ofFloat(1.5),     "7fbfc00000"},
    LayoutCase{"SinglePositiveDesc",  ColumnType::Single,  false, Value::ofFloat(1.5),     "80403fffff"},
    LayoutCase{"SingleNegative",      ColumnType::Single,  true,  Value::ofFloat(-2.0),    "7f3fffffff"},
    LayoutCase{"SingleNegativeDesc",  ColumnType::Single,  false, Value::ofFloat(-2.0),    "80c0000000"},
    LayoutCase{"SingleFromInteger",   ColumnType::Single,  true,  Value::ofInteger(1), "7fbf800000"},
    LayoutCase{"Guid",                ColumnType::Guid,    true,  Value::ofGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}"),
                                      "7f0123456789abcdef090123456789abcdef08"},
    LayoutCase{"GuidDesc",            ColumnType::Guid,    false, Value::ofGuid("{01234567-89ab-cdef-0123-456789abcdef}"),
                                      "80fedcba987654321009fedcba9876543210f7"},
    LayoutCase{"GuidWithoutBraces",   ColumnType::Guid,    true,  Value::ofGuid("00000000-0000-0000-0000-0000000000FF"),
                                      "7f00000000000000000900000000000000ff08"},
    LayoutCase{"BooleanNullIsNo",     ColumnType::Boolean, true,  Value::null(), "7fff"},
    LayoutCase{"BooleanNullIsNoDesc", ColumnType::Boolean, false, Value::null(), "8000"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

struct RefusalCase {
    const char* name;
    ColumnType type;
    // The range cases sit just outside a column's limits: 256 and -1 for Byte, 32768 for Integer,
    // -2147483649 for Long. The others pair a column with the wrong kind of value, malformed
    // content or a type that has no key encoding.
    Value value;
    const char* message;
};

void PrintTo(const RefusalCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class IndexKeyRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IndexKeyRefusalTest, ThrowsTheMessageAndLeavesTheKeyAsItWas) {
    // Two bytes are already there, as if an earlier column had been encoded. A refusal that
    // appended a flag byte before throwing, or cleared the string, would show in the last check.
    std::string key = "\x7f\x01";
    try {
        appendColumnKey(GetParam().type, true, GetParam().value, key);
        // FAIL() records the failure and returns from the test, so the check of the key after the
        // try block runs only once an Error has been caught.
        FAIL() << "no exception";
    } catch (const Error& error) {
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    EXPECT_EQ(key, "\x7f\x01");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, IndexKeyRefusalTest, ::testing::Values(
    RefusalCase{"ByteTooLarge",    ColumnType::Byte,    Value::ofInteger(256),   "the value 256 does not fit a column of type Byte"},
    RefusalCase{"ByteNegative",    ColumnType::Byte,    Value::ofInteger(-1),    "the value -1 does not fit a column of type Byte"},
    RefusalCase{"IntegerTooLarge", ColumnType::Integer, Value::ofInteger(32768), "the value 32768 does not fit a column of type Integer"},
    RefusalCase{"LongTooSmall",    ColumnType::Long,    Value::ofInteger(-2147483649LL),
                                   "the value -2147483649 does not fit a column of type Long"},
    RefusalCase{"TextForLong",     ColumnType::Long,    Value::ofText("7"),      "a Text value cannot be the key of a column of type Long"},
    RefusalCase{"IntegerForText",  ColumnType::Text,    Value::ofInteger(7),     "an Integer value cannot be the key of a column of type Text"},
    RefusalCase{"IntegerForMoney", ColumnType::Money,   Value::ofInteger(7),     "an Integer value cannot be the key of a column of type Money"},
    RefusalCase{"NotUtf8",         ColumnType::Text,    Value::ofText("a\xff"),  "text for an index key is not valid UTF-8"},
    RefusalCase{"NotAGuid",        ColumnType::Guid,    Value::ofText("{0123}"), "'{0123}' is not a GUID"},
    RefusalCase{"Binary",          ColumnType::Binary,  Value::ofText("ab"),     "index keys of Binary columns are not supported"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(IndexKeyTest, ColumnsFollowEachOtherInIndexOrder) {
    const std::string key =
        encodeIndexKey({{ColumnType::Text, true}, {ColumnType::Long, false}, {ColumnType::Byte, true}},
                       {Value::ofText("ab"), Value::ofInteger(2), Value::null()});
    // Column keys are joined with no separator. The Long 2 is 80000002 with its sign bit flipped,
    // inverted to 7ffffffd for descending, after the flag 80. The null Byte adds only its 00.
    EXPECT_EQ(hex(key), "7f4a4c0100"
                        "807ffffffd"
                        "00");
    // The text key already includes the flag byte and equals what the ascending Text column
    // contributed above.
    EXPECT_EQ(hex(generalTextKey("ab")), "7f4a4c0100");
    // The UTF-16 and UTF-8 overloads must agree, since the word order test below passes only
    // UTF-16.
    EXPECT_EQ(generalTextKey(u"ab"), generalTextKey("ab"));
}

// The order of Persian text that the card lists show, as Jet's keys give it: each pair sorts first
// word first.
TEST(IndexKeyTest, PersianWordsSortAsJetSortsThem) {
    // Some pairs form chains that pin a position from both sides: Persian zero must fall between
    // ASCII 0 and 1, and a ZWNJ between a blank and the letter that follows when nothing separates
    // the words.
    const std::vector<std::pair<std::u16string, std::u16string>> ordered = {
        {u"\u0628", u"\u067e"},                                                        // be < pe
        {u"\u062c", u"\u0686"},                                                        // jim < che
        {u"\u0632", u"\u0698"},                                                        // ze < zhe
        {u"\u06af", u"\u06a9"},                                                        // gaf < Persian kaf
        {u"\u0643", u"\u06a9"},                                                        // Arabic kaf < Persian kaf
        {u"\u0647", u"\u0648"},                                                        // he < vav
        {u"\u064a", u"\u06cc"},                                                        // Arabic yeh < Persian yeh
        {u"\u0622", u"\u0627"},                                                        // alef with madda < alef
        {u"\u0622", u"\u0628"},                                                        // alef with madda < be
        {u"\u0645\u06cc \u0631\u0648\u0645", u"\u0645\u06cc\u200c\u0631\u0648\u0645"}, // blank < ZWNJ
        {u"\u0645\u06cc\u200c\u0631\u0648\u0645", u"\u0645\u06cc\u0631\u0648\u0645"},  // ZWNJ < letter
        {u"0", u"\u06f0"},      // ASCII digit < Persian digit of the same value
        {u"\u06f0", u"1"},      // < the next ASCII digit
        {u"\u0661", u"\u06f1"}, // Arabic-Indic < Persian digit (accent only)
        {u"z", u"\u0627"},      // Latin < Arabic script
    };
    for (const auto& [first, second] : ordered) {
        // std::string compares bytes as unsigned, so 80 sorts above 7f. The strict comparison also
        // fails when two words get equal keys.
        EXPECT_LT(generalTextKey(first), generalTextKey(second))
            << hex(generalTextKey(first)) << " vs " << hex(generalTextKey(second));
    }
}

} // namespace
} // namespace varzelun::jet::testing
