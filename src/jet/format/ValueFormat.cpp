// Formatting of numbers, dates and identifiers for display.
#include "ValueFormat.h"
#include "jet/Ascii.h"

#include "Format.h"
#include "jet/Database.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace varzelun::jet {

namespace {

// Digits come out least significant first, so they are collected in a buffer and copied out
// backwards after the zero padding. `width` is a minimum: 7 at width 2 gives "07", while a longer
// number is written whole. The do-while makes 0 yield one digit, and 24 places hold the 20 digits
// of the largest 64-bit value.
void appendDigits(std::uint64_t value, int width, std::string& out) {
    std::array<char, 24> digits{};
    int n = 0;
    do {
        digits[static_cast<std::size_t>(n++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(digits[static_cast<std::size_t>(--n)]);
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 0000-03-01. With years starting in March the leap day falls at the end of a
    // year, so month lengths need no leap-year case.
    z += 719468;
    // 146097 days make one 400-year cycle. Division truncates toward zero, so negative day numbers
    // are lowered first to round down; this keeps `doe` within 0 to 146096 and the cast to
    // unsigned valid.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far in the cycle, so that dividing by 365 gives a year of
    // 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // `mp` counts months from March (0) to February (11). For 1970-01-01, `doe` is 135080, `yoe`
    // 369 and `doy` 306, so `mp` is 10, which gives day 1 and month 1.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1: 369 + 4 * 400
    // + 1 = 1970.
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

void appendInteger(std::int64_t value, std::string& out) {
    // Two digits at a time from the right into a small buffer; the magnitude as unsigned so that the
    // minimum works too.
    static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    std::array<char, 24> buffer{};
    std::size_t at = buffer.size();
    // Negating in unsigned arithmetic is defined for every input, whereas `-value` would overflow
    // for the minimum.
    std::uint64_t magnitude = value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    while (magnitude >= 100) {
        const std::size_t pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        buffer[--at] = Pairs[pair + 1];
        buffer[--at] = Pairs[pair];
    }
    // What is left is 0 to 99. A single digit is written alone, since its pair would bring a
    // leading zero: 12345 is stored as "45", "23", then "1".
    if (magnitude >= 10) {
        buffer[--at] = Pairs[magnitude * 2 + 1];
        buffer[--at] = Pairs[magnitude * 2];
    } else {
        buffer[--at] = static_cast<char>('0' + magnitude);
    }
    if (value < 0) {
        buffer[--at] = '-';
    }
    out.append(buffer.data() + at, buffer.size() - at);
}

void appendFloat(double value, std::string& out) {
    // NaN and the infinities are spelled here because printf's own text for them varies between
    // platforms.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    std::array<char, 40> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.15g", value);
    out.append(buffer.data(), static_cast<std::size_t>(n));
}

void appendSingle(float value, std::string& out) {
    // Handing these to appendFloat gives a Single the same spellings as a Double.
    if (!std::isfinite(value)) {
        appendFloat(value, out);
        return;
    }
    std::array<char, 48> buffer{};
    // `value` must stay a float here: widened to double, 0.1f would need many more digits to read
    // back exactly.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void appendDateTime(double days, std::string& out) {
    // 2958466 days reach 10000-01-01; beyond that (or NaN) there is no sensible calendar date.
    if (!(std::fabs(days) < 2958466.0)) {
        appendFloat(days, out);
        return;
    }
    // The whole part is cut toward zero and the fraction taken as a magnitude, so time runs
    // forward on negative days too: -1.25 is day -1 at 06:00:00, that is 1899-12-29 06:00:00.
    const double whole = std::trunc(days);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    auto dayNumber = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) { // rounding reached midnight
        seconds -= 86400;
        // The carry goes away from zero, the way the day count runs: 1.999999 becomes day 2 and
        // -1.999999 day -2, both at 00:00:00.
        dayNumber += days < 0 ? -1 : 1;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(dayNumber - 25569, year, month, day); // 1899-12-30 is 25569 days before 1970-01-01
    // The sign is written apart because appendDigits takes an unsigned number and pads only its
    // digits, giving years such as -0044.
    if (year < 0) {
        out.push_back('-');
        year = -year;
    }
    appendDigits(static_cast<std::uint64_t>(year), 4, out);
    out.push_back('-');
    appendDigits(month, 2, out);
    out.push_back('-');
    appendDigits(day, 2, out);
    out.push_back(' ');
    appendDigits(static_cast<std::uint64_t>(seconds / 3600), 2, out);
    out.push_back(':');
    appendDigits(static_cast<std::uint64_t>(seconds / 60 % 60), 2, out);
    out.push_back(':');
    appendDigits(static_cast<std::uint64_t>(seconds % 60), 2, out);
}

void appendMoney(std::int64_t tenThousandths, std::string& out) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(tenThousandths);
    // Writing the sign before the split keeps it for amounts under one unit: -5 gives "-0.0005".
    if (tenThousandths < 0) {
        out.push_back('-');
        magnitude = ~magnitude + 1;
    }
    appendDigits(magnitude / 10000, 1, out);
    out.push_back('.');
    appendDigits(magnitude % 10000, 4, out);
}

void appendNumeric(const std::uint8_t* bytes, std::uint8_t scale, std::string& out) {
    std::array<std::uint32_t, 4> words{};
    for (std::size_t i = 0; i < 4; ++i) {
        words[i] = format::u32(bytes + 1 + 4 * i); // most significant word first
    }
    // Repeated division by 10 of the 128-bit magnitude gives its digits, least significant first.
    std::string digits;
    // Each pass divides all four words by 10, carrying the remainder into the next lower word. As
    // the remainder is below 10, the quotient always fits 32 bits. The pass that leaves only zeros
    // still adds its digit, so a zero magnitude gives "0".
    bool nonZero = true;
    while (nonZero) {
        std::uint64_t remainder = 0;
        nonZero = false;
        for (auto& word : words) {
            const std::uint64_t current = (remainder << 32) | word;
            word = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
            nonZero = nonZero || word != 0;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    // Pads at the most significant end until a digit stands before the point: magnitude 5 at scale
    // 2 becomes "0.05".
    while (digits.size() <= scale) {
        digits.push_back('0');
    }
    // A zero magnitude gets no minus, whatever its sign byte holds.
    const bool negative = bytes[0] != 0 && !(digits.find_first_not_of('0') == std::string::npos);
    if (negative) {
        out.push_back('-');
    }
    for (std::size_t i = digits.size(); i-- > 0;) {
        out.push_back(digits[i]);
        // Index `scale` is the units digit, as `digits` runs backwards: 12345 at scale 2 gives
        // "123.45".
        if (i == scale && scale != 0) {
            out.push_back('.');
        }
    }
}

void appendGuid(const std::uint8_t* bytes, std::string& out) {
    std::array<char, 40> buffer{};
    // The first three groups are read as one u32 and two u16 numbers, the last eight bytes printed
    // in stored order. The text is 38 characters, which fits the buffer with its terminator.
    const int n = std::snprintf(buffer.data(), buffer.size(), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                                format::u32(bytes), format::u16(bytes + 4), format::u16(bytes + 6), bytes[8], bytes[9],
                                bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    out.append(buffer.data(), static_cast<std::size_t>(n));
}

std::optional<IntegerRange> integerRange(ColumnType type) {
    switch (type) {
    case ColumnType::Byte:
        return IntegerRange{0, 255, 1};
    case ColumnType::Integer:
        return IntegerRange{std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), 2};
    case ColumnType::Long:
        return IntegerRange{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 4};
    default:
        return std::nullopt;
    }
}

std::string_view typeName(ColumnType type) {
    switch (type) {
    case ColumnType::Boolean:
        return "Boolean";
    case ColumnType::Byte:
        return "Byte";
    case ColumnType::Integer:
        return "Integer";
    case ColumnType::Long:
        return "Long";
    case ColumnType::Money:
        return "Money";
    case ColumnType::Single:
        return "Single";
    case ColumnType::Double:
        return "Double";
    case ColumnType::DateTime:
        return "DateTime";
    case ColumnType::Binary:
        return "Binary";
    case ColumnType::Text:
        return "Text";
    case ColumnType::Ole:
        return "OLE";
    case ColumnType::Memo:
        return "Memo";
    case ColumnType::Guid:
        return "GUID";
    case ColumnType::Numeric:
        return "Numeric";
    }
    // Reached for codes outside the enumeration, which a ColumnType can hold because its
    // underlying type is fixed.
    return "Unknown";
}

std::string Value::displayText() const {
    std::string out;
    switch (kind) {
    case Kind::Null:
        break;
    case Kind::Integer:
        appendInteger(integer, out);
        break;
    case Kind::Float:
        // A Single carries its shortest text already; formatting `real` instead would show the
        // widened double's digits.
        if (text.empty()) {
            appendFloat(real, out);
        } else {
            out = text;
        }
        break;
    case Kind::Bytes:
        out = bytes;
        break;
    case Kind::Text:
    case Kind::Money:
    case Kind::Numeric:
    case Kind::DateTime:
    case Kind::Guid:
        // These kinds show the text the value carries; nothing is formatted from `integer` or
        // `real` here.
        out = text;
        break;
    }
    return out;
}

std::optional<std::size_t> Table::findColumn(std::string_view columnName) const {
    // Searches in column order, so the first match wins if names differ only in ASCII case.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (equalsIgnoringCase(columns[i].name, columnName)) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t Table::columnIndex(std::string_view columnName) const {
    // Tests whether an index is present, not its value, so column 0 counts as found.
    if (auto index = findColumn(columnName)) {
        return *index;
    }
    throw Error(fileName + ": table '" + name + "' has no column '" + std::string(columnName) + "'");
}

} // namespace varzelun::jet
