// Value encodings read back by the reader's own formatting: each kind of value a column type takes
// comes back as the same display text, and values that do not fit are refused with the column named.
#include "FieldEncoder.h"
#include "Format.h"
#include "ValueFormat.h"

#include <gtest/gtest.h>

namespace varzelun::jet {
namespace {

// The display text of stored bytes, as the reader makes it.
std::string shown(const Column& column, const std::string& stored) {
    // The pointer carries no length, so `stored` must hold the full width of the column's type:
    // eight bytes for Money, Double and DateTime, four for Single.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stored.data());
    std::string out;
    switch (column.type) {
    case ColumnType::Money:
        // Money is a signed count of ten-thousandths, so the raw bits are taken as signed: -35000
        // shows as "-3.5000".
        appendMoney(static_cast<std::int64_t>(format::u64(bytes)), out);
        break;
    case ColumnType::Single:
        appendSingle(format::f32(bytes), out);
        break;
    case ColumnType::Double:
        appendFloat(format::f64(bytes), out);
        break;
    case ColumnType::DateTime:
        appendDateTime(format::f64(bytes), out);
        break;
    case ColumnType::Guid:
        appendGuid(bytes, out);
        break;
    case ColumnType::Numeric:
        appendNumeric(bytes, column.scale, out);
        break;
    default:
        // Non-fatal: the empty string still goes back to the caller, whose comparison with the
        // expected text then fails as well.
        ADD_FAILURE() << "no display for this type";
    }
    return out;
}

// One row type covers both outcomes, a value read back and a refusal. The name becomes part of the
// generated test's name, so it must be unique and hold only letters, digits and underscores.
struct EncodeCase {
    const char* name;
    ColumnType type;
    // Matter to the Numeric cases; the rest pass 0. Precision bounds the digits, so 12345 is
    // refused at 4, and scale bounds the decimals, so 1.234 is refused at 2.
    std::uint8_t precision;
    std::uint8_t scale;
    Value value;
    std::string expected; // display text, or the error message
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

// Both paths compare with the same `expected`: a value wrongly accepted fails because its display
// text is not the message, a value wrongly refused because the message is not the text. Exceptions
// other than Error are not caught here, and GoogleTest reports them as failures.
TEST_P(Encode, ReadsBackOrIsRefused) {
    const EncodeCase& c = GetParam();
    Table table;
    // The expected messages spell out these names ("deck.mdb: ... column 'c' of table 't'"), so
    // change them only together with the cases.
    table.name = "t";
    table.fileName = "deck.mdb";
    Column column;
    column.name = "c";
    column.type = c.type;
    column.fixedLength = true;
    column.precision = c.precision;
    column.scale = c.scale;
    try {
        const EncodedField field = encodeField(table, column, c.value);
        EXPECT_TRUE(field.present);
        EXPECT_EQ(shown(column, field.bytes), c.expected);
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), c.expected);
    }
}

// Written in the reader's display form, so it serves both as input and as expected text. One case
// passes substr(1, 36), the 36 characters between the braces.
const std::string Guid = "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Encode, ::testing::Values(
    EncodeCase{"MoneyFromMoney",      ColumnType::Money,    0, 0, Value::ofMoney(-35000), "-3.5000"},
    EncodeCase{"MoneyFromInteger",    ColumnType::Money,    0, 0, Value::ofInteger(12), "12.0000"},
    EncodeCase{"MoneyFromFloat",      ColumnType::Money,    0, 0, Value::ofFloat(0.12345), "0.1235"},
    EncodeCase{"Single",              ColumnType::Single,   0, 0, Value::ofFloat(0.1), "0.1"},
    EncodeCase{"Double",              ColumnType::Double,   0, 0, Value::ofFloat(-1e-7), "-1e-07"},
    EncodeCase{"DateTime",            ColumnType::DateTime, 0, 0, Value::ofDateTime(2.5), "1900-01-01 12:00:00"},
    EncodeCase{"GuidFromText",        ColumnType::Guid,     0, 0, Value::ofText(Guid), Guid},
    EncodeCase{"GuidWithoutBraces",   ColumnType::Guid,     0, 0, Value::ofText(Guid.substr(1, 36)), Guid},
    EncodeCase{"NotAGuid",            ColumnType::Guid,     0, 0, Value::ofText("{6BA7B810}"),
               "deck.mdb: '{6BA7B810}' is not a GUID for column 'c' of table 't' (GUID)"},
    EncodeCase{"NumericScaled",       ColumnType::Numeric, 18, 4, Value::ofNumeric("-123.45"), "-123.4500"},
    EncodeCase{"NumericLarge",        ColumnType::Numeric, 28, 0, Value::ofText("9999999999999999999999999999"),
               "9999999999999999999999999999"},
    EncodeCase{"NumericFromInteger",  ColumnType::Numeric, 10, 2, Value::ofInteger(-5), "-5.00"},
    EncodeCase{"NumericTooPrecise",   ColumnType::Numeric, 10, 2, Value::ofText("1.234"),
               "deck.mdb: '1.234' has more than 2 decimals for column 'c' of table 't' (Numeric)"},
    EncodeCase{"NumericTooLarge",     ColumnType::Numeric,  4, 0, Value::ofText("12345"),
               "deck.mdb: '12345' has more than 4 digits for column 'c' of table 't' (Numeric)"},
    EncodeCase{"NumericNotANumber",   ColumnType::Numeric, 10, 0, Value::ofText("1e5"),
               "deck.mdb: '1e5' is not a number for column 'c' of table 't' (Numeric)"},
    EncodeCase{"BinaryRefused",       ColumnType::Binary,   0, 0, Value::ofText("x"),
               "deck.mdb: column 'c' of table 't' is Binary; such values cannot be written"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

} // namespace
} // namespace varzelun::jet
