// Value encodings of a Jet 4 row, the inverse of RowDecoder::value.
#include "FieldEncoder.h"

#include "RowDecoder.h"
#include "jet/WriterText.h"

#include <array>
#include <cmath>
#include <cstring>

namespace varzelun::jet {

namespace {

// Memo values are stored compressed only up to this many characters.
constexpr std::size_t MaxCompressedMemo = 1024;

// Turns one non-null value into the stored bytes for one column. encode() picks a converter by
// column type; each converter returns little-endian bytes or ends in refuse(), so an unsuitable
// value stops with an exception instead of being clipped. The value's own kind is checked against
// the column type, and few conversions are made, such as Integer to Double or Text to Guid.
class Encoding {
public:
    Encoding(const Table& table, const Column& column, const Value& value)
        : m_table(table), m_column(column), m_value(value) {}

    // Throws with file, column, table and type appended, so callers pass only the reason. Being
    // noreturn, it lets a converter carry on after the call as if the check had passed.
    [[noreturn]] void refuse(const std::string& why) const {
        throw Error(m_table.fileName + ": " + why + " for column '" + m_column.name + "' of table '" + m_table.name +
                    "' (" + std::string(typeName(m_column.type)) + ")");
    }
    [[noreturn]] void wrongKind() const {
        const std::string shown =
            m_value.kind == Value::Kind::Bytes ? "binary data" : "'" + m_value.displayText() + "'";
        refuse(shown + " is not a value");
    }

    // Takes the low `size` bytes of `bits`, lowest first: 0x1234 with size 2 gives 34 12. `size`
    // must not exceed 8, because a shift by 64 or more is undefined.
    std::string littleEndian(std::uint64_t bits, std::size_t size) const {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = static_cast<char>(bits >> (8 * i));
        }
        return out;
    }

    std::string integer(std::int64_t low, std::int64_t high, std::size_t size) const {
        if (m_value.kind != Value::Kind::Integer) {
            wrongKind();
        }
        // The range must be checked before littleEndian(), which drops the high bytes silently:
        // 256 in a Byte column would otherwise be stored as 0.
        if (m_value.integer < low || m_value.integer > high) {
            refuse(std::to_string(m_value.integer) + " is out of range (" + std::to_string(low) + " to " +
                   std::to_string(high) + ")");
        }
        // The unsigned cast keeps the two's complement pattern, so -2 in two bytes becomes FE FF.
        return littleEndian(static_cast<std::uint64_t>(m_value.integer), size);
    }

    // Accepts Integer, Float and DateTime kinds. encode() refuses Integer for DateTime columns
    // before calling this.
    double real() const {
        if (m_value.kind == Value::Kind::Integer) {
            return static_cast<double>(m_value.integer);
        }
        if (m_value.kind != Value::Kind::Float && m_value.kind != Value::Kind::DateTime) {
            wrongKind();
        }
        return m_value.real;
    }

    // Money is a 64-bit count of ten-thousandths. A Money value already holds that count in
    // `integer`, whereas an Integer value holds whole units and is multiplied: 3 becomes 30000.
    std::string money() const {
        std::int64_t tenThousandths = 0;
        if (m_value.kind == Value::Kind::Money) {
            tenThousandths = m_value.integer;
        } else if (m_value.kind == Value::Kind::Integer) {
            // Dividing the limits rather than multiplying the value keeps the test itself from
            // overflowing.
            if (m_value.integer > INT64_MAX / 10000 || m_value.integer < INT64_MIN / 10000) {
                refuse(std::to_string(m_value.integer) + " is out of range");
            }
            tenThousandths = m_value.integer * 10000;
        } else {
            // Rounding comes before the cast, which would cut toward zero and could lose a
            // ten-thousandth when the product falls just below a whole number.
            const double scaled = std::round(real() * 10000.0);
            // The bound lies just under 2^63, so the cast below stays defined. The negated
            // comparison also refuses NaN, for which every ordering test is false.
            if (!(std::fabs(scaled) < 9.2e18)) {
                refuse(m_value.displayText() + " is out of range");
            }
            tenThousandths = static_cast<std::int64_t>(scaled);
        }
        return littleEndian(static_cast<std::uint64_t>(tenThousandths), 8);
    }

    // Shared by Text and Memo columns; the length limit applies to Text alone.
    void text(bool compressible, std::string& out) const {
        if (m_value.kind != Value::Kind::Text) {
            wrongKind();
        }
        // Kept from one value to the next: rows of many texts are written one after another.
        thread_local std::u16string units;
        if (!utf8ToUtf16(m_value.text, units)) {
            refuse("the text is not valid UTF-8");
        }
        // The column size is in bytes and a UTF-16 unit takes two, so size 100 allows 50 units. A
        // character outside the basic plane counts as two.
        if (m_column.type == ColumnType::Text && units.size() > m_column.size / 2u) {
            refuse("the text has " + std::to_string(units.size()) + " characters, more than the " +
                   std::to_string(m_column.size / 2u) + " allowed");
        }
        encodeJetText(units, compressible, out);
    }

    // Accepts the 36-character dashed form, with or without braces around it, from a Guid or a
    // Text value.
    std::string guid() const {
        if (m_value.kind != Value::Kind::Guid && m_value.kind != Value::Kind::Text) {
            wrongKind();
        }
        std::string hex;
        const std::string& t = m_value.text;
        const bool braces = t.size() == 38 && t.front() == '{' && t.back() == '}';
        const std::string body = braces ? t.substr(1, 36) : t;
        for (std::size_t i = 0; i < body.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // Refuses both a dash out of place and another character where a dash belongs.
            // Positions past 36 need only be hex digits here; the length test after the loop
            // refuses them.
            if (dash != (body[i] == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(body[i])))) {
                refuse("'" + t + "' is not a GUID");
            }
            if (!dash) {
                hex.push_back(body[i]);
            }
        }
        // A short text such as "12" passes the loop, so the length is tested here. Exactly 36
        // characters leave 32 hex digits, which the substr calls below rely on.
        if (body.size() != 36) {
            refuse("'" + t + "' is not a GUID");
        }
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < 16; ++i) {
            bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        }
        // The first three groups are stored little-endian, the rest as written.
        std::string out(16, '\0');
        // 00112233-4455-6677-8899-aabbccddeeff is stored as 33 22 11 00 55 44 77 66 88 99 aa bb cc
        // dd ee ff.
        for (std::size_t i = 0; i < 4; ++i) {
            out[i] = static_cast<char>(bytes[3 - i]);
        }
        out[4] = static_cast<char>(bytes[5]);
        out[5] = static_cast<char>(bytes[4]);
        out[6] = static_cast<char>(bytes[7]);
        out[7] = static_cast<char>(bytes[6]);
        for (std::size_t i = 8; i < 16; ++i) {
            out[i] = static_cast<char>(bytes[i]);
        }
        return out;
    }

    // Sign byte, then the magnitude scaled by 10^scale as four u32 words, most significant first.
    std::string numeric() const {
        // Works on decimal text throughout, so no digit is lost to floating point; Float values
        // are refused for that column type.
        std::string t;
        if (m_value.kind == Value::Kind::Integer) {
            t = std::to_string(m_value.integer);
        } else if (m_value.kind == Value::Kind::Numeric || m_value.kind == Value::Kind::Text) {
            t = m_value.text;
        } else {
            wrongKind();
        }
        const bool negative = !t.empty() && t[0] == '-';
        std::size_t at = negative || (!t.empty() && t[0] == '+') ? 1u : 0u;
        std::string whole;
        std::string fraction;
        bool point = false;
        for (; at < t.size(); ++at) {
            // A second point falls through to the refusal, as do exponents, spaces and group
            // separators. "5." and ".5" are both accepted.
            if (t[at] == '.' && !point) {
                point = true;
            } else if (std::isdigit(static_cast<unsigned char>(t[at]))) {
                (point ? fraction : whole).push_back(t[at]);
            } else {
                refuse("'" + t + "' is not a number");
            }
        }
        if (whole.empty() && fraction.empty()) {
            refuse("'" + t + "' is not a number");
        }
        // Trailing zeros carry no value, so "1.500" fits a column of scale 2.
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.pop_back();
        }
        // Must precede the padding below, where scale minus fraction length would wrap around if
        // the fraction were longer.
        if (fraction.size() > m_column.scale) {
            refuse("'" + t + "' has more than " + std::to_string(m_column.scale) + " decimals");
        }
        // Padding the fraction to the full scale makes the digits the scaled integer: with scale
        // 2, "-12.5" gives "1250".
        std::string digits = whole + fraction + std::string(m_column.scale - fraction.size(), '0');
        // For zero, find_first_not_of returns npos and the min erases everything, leaving `digits`
        // empty.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        // Padded decimals count toward the precision: with scale 2, "12" uses four digits. A
        // column that states precision 0 gets 18.
        const std::size_t precision = m_column.precision == 0 ? 18 : m_column.precision;
        if (digits.size() > precision) {
            refuse("'" + t + "' has more than " + std::to_string(precision) + " digits");
        }
        std::array<std::uint32_t, 4> words{}; // most significant first
        for (const char digit : digits) {
            std::uint64_t carry = static_cast<std::uint64_t>(digit - '0');
            // Multiplies the 128-bit number by ten and adds the digit, working from the least
            // significant word up so that each carry reaches the next word.
            for (std::size_t i = 4; i-- > 0;) {
                const std::uint64_t current = static_cast<std::uint64_t>(words[i]) * 10 + carry;
                words[i] = static_cast<std::uint32_t>(current);
                carry = current >> 32;
            }
        }
        std::string out(17, '\0');
        // An empty `digits` means zero, so "-0" is stored without the sign bit.
        out[0] = static_cast<char>(negative && !digits.empty() ? 0x80 : 0x00);
        for (std::size_t i = 0; i < 4; ++i) {
            // Words run from most to least significant, but each is little-endian inside: 1250 is
            // 0x4E2, so bytes 13 to 16 are E2 04 00 00 and the other words are zero.
            const std::string word = littleEndian(words[i], 4);
            std::memcpy(out.data() + 1 + 4 * i, word.data(), 4);
        }
        return out;
    }

    // Marks the field present before converting, so after an exception its contents must not be
    // used.
    void encode(EncodedField& field) const {
        field.present = true;
        field.longValue = false;
        switch (m_column.type) {
        case ColumnType::Boolean:
            if (m_value.kind != Value::Kind::Integer) {
                wrongKind();
            }
            // A Boolean has no bytes: its value is the presence flag itself. False therefore gives
            // the same field as null does in encodeField().
            field.present = m_value.integer != 0;
            field.bytes.clear();
            return;
        case ColumnType::Byte:
            field.bytes = integer(0, 255, 1);
            break;
        case ColumnType::Integer:
            field.bytes = integer(-32768, 32767, 2);
            break;
        case ColumnType::Long:
            field.bytes = integer(-2147483648LL, 2147483647LL, 4);
            break;
        case ColumnType::Money:
            field.bytes = money();
            break;
        case ColumnType::Single: {
            const auto single = static_cast<float>(real());
            std::uint32_t bits = 0;
            std::memcpy(&bits, &single, sizeof bits);
            field.bytes = littleEndian(bits, 4);
            break;
        }
        case ColumnType::Double:
        case ColumnType::DateTime: {
            // real() would take an Integer as a number of days, so it is refused here first; a
            // Float is accepted as the date's number.
            if (m_column.type == ColumnType::DateTime && m_value.kind == Value::Kind::Integer) {
                wrongKind();
            }
            const double number = real();
            std::uint64_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            field.bytes = littleEndian(bits, 8);
            break;
        }
        case ColumnType::Guid:
            field.bytes = guid();
            break;
        case ColumnType::Numeric:
            field.bytes = numeric();
            break;
        case ColumnType::Text:
            if (m_column.fixedLength) {
                throw Error(m_table.fileName + ": column '" + m_column.name + "' of table '" + m_table.name +
                            "' is a Text column of fixed width; such values cannot be written");
            }
            text(m_column.compressedUnicode, field.bytes);
            break;
        case ColumnType::Memo: {
            std::u16string units;
            // The text is converted here just to count its units for the compression limit; text()
            // converts it again. A wrong kind or invalid UTF-8 goes to the other branch, where
            // text() raises the error.
            if (m_value.kind == Value::Kind::Text && utf8ToUtf16(m_value.text, units)) {
                text(m_column.compressedUnicode && units.size() <= MaxCompressedMemo, field.bytes);
            } else {
                text(false, field.bytes);
            }
            field.longValue = true;
            break;
        }
        default:
            throw Error(m_table.fileName + ": column '" + m_column.name + "' of table '" + m_table.name + "' is " +
                        std::string(typeName(m_column.type)) + "; such values cannot be written");
        }
        // Guards the row layout: a fixed column's bytes must have exactly the width the decoder
        // expects. Booleans have already returned.
        if (m_column.fixedLength && m_column.type != ColumnType::Text &&
            field.bytes.size() != rowdecoder::naturalSize(m_column.type)) {
            refuse("the value has the wrong size");
        }
    }

private:
    // References only: the table, column and value must outlive this object, which encodeField()
    // ensures by using it as a temporary.
    const Table& m_table;
    const Column& m_column;
    const Value& m_value;
};

} // namespace

EncodedField encodeField(const Table& table, const Column& column, const Value& value) {
    EncodedField field;
    encodeField(table, column, value, field);
    return field;
}

// Resets `out` first, so one field can be reused for many values without keeping old bytes or
// flags. Null is handled before the type checks, so it is accepted even for columns whose values
// cannot be written.
void encodeField(const Table& table, const Column& column, const Value& value, EncodedField& out) {
    out.present = false;
    out.longValue = false;
    out.bytes.clear();
    if (value.isNull()) {
        return;
    }
    if (column.type == ColumnType::Binary && !column.fixedLength && value.kind == Value::Kind::Bytes &&
        (column.size == 0 || value.bytes.size() <= column.size)) {
        out.present = true; // a variable Binary value is stored as it is
        out.bytes = value.bytes;
        return;
    }
    if (column.type == ColumnType::Binary || column.type == ColumnType::Ole) {
        throw Error(table.fileName + ": column '" + column.name + "' of table '" + table.name + "' is " +
                    std::string(typeName(column.type)) + "; such values cannot be written");
    }
    if (column.calculated) {
        throw Error(table.fileName + ": column '" + column.name + "' of table '" + table.name +
                    "' is calculated; it cannot be written");
    }
    Encoding(table, column, value).encode(out);
}

} // namespace varzelun::jet
