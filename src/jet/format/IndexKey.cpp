// Column keys of Jet 4 index entries; the byte layout is in IndexKey.h.
#include "jet/IndexKey.h"

#include "GeneralSortOrder.h"
#include "jet/WriterText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <limits>

namespace varzelun::jet {
namespace {

namespace flag {
// The flag is the first byte of a column's key, so it decides before any data does. Ascending, a
// null's 00 sorts ahead of 7F; the descending flags are the complements, which puts 80 ahead of a
// null's FF.
constexpr char Ascending = 0x7F;
constexpr char Descending = static_cast<char>(0x80);
constexpr char NullAscending = 0x00;
constexpr char NullDescending = static_cast<char>(0xFF);
} // namespace flag

namespace boolean {
// Yes sorts ahead of No in ascending order; a descending key swaps the two bytes.
constexpr char Yes = 0x00;
constexpr char No = static_cast<char>(0xFF);
} // namespace boolean

namespace guid {
constexpr std::size_t Size = 16;
constexpr std::size_t SegmentData = 8;
constexpr char MoreSegments = 0x09; // length byte of a segment that is not the last
} // namespace guid

// The article is part of each name because throwWrongKind() opens its message with it. The switch
// has no default; the return after it serves a value outside the listed kinds.
std::string_view kindName(Value::Kind kind) {
    switch (kind) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Integer:
        return "an Integer";
    case Value::Kind::Float:
        return "a Float";
    case Value::Kind::Text:
        return "a Text";
    case Value::Kind::Bytes:
        return "a Binary";
    case Value::Kind::Money:
        return "a Money";
    case Value::Kind::Numeric:
        return "a Decimal";
    case Value::Kind::DateTime:
        return "a Date/Time";
    case Value::Kind::Guid:
        return "a GUID";
    }
    return "an unknown";
}

// Being noreturn lets realOf() end in a call to this without a return value.
[[noreturn]] void throwWrongKind(ColumnType type, const Value& value) {
    throw Error(std::string(kindName(value.kind)) + " value cannot be the key of a column of type " +
                std::string(typeName(type)));
}

// Complementing every byte reverses how two keys compare. `start` confines this to the current
// value, since `out` may already hold the flag and the keys of earlier columns.
void invertFrom(std::size_t start, std::string& out) {
    for (std::size_t i = start; i < out.size(); ++i) {
        out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
    }
}

// `size` bytes of `bits`, most significant first, top bit inverted; all inverted when descending.
void appendInteger(std::uint64_t bits, std::size_t size, bool ascending, std::string& out) {
    const std::size_t start = out.size();
    for (std::size_t i = size; i-- > 0;) {
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    // In two's complement, negative numbers would sort above positive ones as plain bytes;
    // flipping the sign bit corrects that. In two bytes, -1 goes from FF FF to 7F FF, 0 becomes 80
    // 00 and 1 becomes 80 01.
    out[start] = static_cast<char>(static_cast<unsigned char>(out[start]) ^ 0x80);
    if (!ascending) {
        invertFrom(start, out);
    }
}

std::int64_t integerInRange(ColumnType type, const Value& value, std::int64_t low, std::int64_t high) {
    if (value.kind != Value::Kind::Integer) {
        throwWrongKind(type, value);
    }
    // Both bounds are inclusive. The check has to come before the value is cut to its column size,
    // because appendInteger() drops the higher bytes silently: 40000 in two bytes would be 9C40
    // and sort as -25536.
    if (value.integer < low || value.integer > high) {
        throw Error("the value " + std::to_string(value.integer) + " does not fit a column of type " +
                    std::string(typeName(type)));
    }
    return value.integer;
}

// IEEE bits in `size` bytes: non-negative numbers get the top bit set, negative ones are inverted,
// so that the bytes sort as the numbers do.
void appendFloatingPoint(std::uint64_t bits, std::size_t size, bool ascending, std::string& out) {
    const std::size_t start = out.size();
    for (std::size_t i = size; i-- > 0;) {
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    // The sign is read before the top bit is changed, because the inversion below depends on it
    // too.
    const bool negative = (static_cast<unsigned char>(out[start]) & 0x80) != 0;
    if (!negative) {
        out[start] = static_cast<char>(static_cast<unsigned char>(out[start]) ^ 0x80);
    }
    // Ascending inverts negatives, so that larger magnitudes sort lower; descending inverts the
    // others. A descending negative stays as it is, since the two inversions would cancel out. As
    // a Single, 1.0 (3F800000) gives BF 80 00 00 ascending and 40 7F FF FF descending; -1.0 gives
    // the same two keys the other way round.
    if (negative == ascending) {
        invertFrom(start, out);
    }
}

double realOf(ColumnType type, const Value& value, bool allowDateTime) {
    if (value.kind == Value::Kind::Float || (allowDateTime && value.kind == Value::Kind::DateTime)) {
        return value.real;
    }
    // Whole numbers are accepted for Single and Double columns, but a Date/Time column takes only
    // a Date/Time or a Float.
    if (value.kind == Value::Kind::Integer && type != ColumnType::DateTime) {
        return static_cast<double>(value.integer);
    }
    throwWrongKind(type, value);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The 16 bytes of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the order they are written.
std::array<std::uint8_t, guid::Size> parseGuid(std::string_view text) {
    const std::string_view original = text;
    // Braces are removed only as a pair; a single one stays and fails the checks below. The size
    // test comes first because front() and back() need a non-empty string.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, text.size() - 2);
    }
    constexpr std::array<std::size_t, 4> Dashes = {8, 13, 18, 23};
    std::array<std::uint8_t, guid::Size> bytes{};
    std::size_t digits = 0;
    // 32 digits and 4 dashes make 36 characters. With the length fixed and the dashes required at
    // their places, `digits / 2` cannot pass 15, the last index of `bytes`.
    bool valid = text.size() == 36;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        if (std::find(Dashes.begin(), Dashes.end(), i) != Dashes.end()) {
            valid = text[i] == '-';
            continue;
        }
        const int digit = hexDigit(text[i]);
        valid = digit >= 0;
        if (valid) {
            // The first digit of a pair is shifted into the high half by the second: 4 then F
            // gives 04, then 4F. No group has its bytes swapped.
            bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] << 4 | digit);
            ++digits;
        }
    }
    if (!valid) {
        throw Error("'" + std::string(original) + "' is not a GUID");
    }
    return bytes;
}

// Binary data in segments of 8 bytes, each followed by its count of bytes, 9 for "more follows".
void appendSegmented(const std::array<std::uint8_t, guid::Size>& bytes, bool ascending, std::string& out) {
    // A GUID gives 18 bytes: eight of data, 09, eight of data, 08.
    for (std::size_t offset = 0; offset < bytes.size(); offset += guid::SegmentData) {
        const std::size_t start = out.size();
        const std::size_t length = std::min(guid::SegmentData, bytes.size() - offset);
        for (std::size_t i = 0; i < guid::SegmentData; ++i) {
            out.push_back(static_cast<char>(i < length ? bytes[offset + i] : 0));
        }
        const bool last = offset + guid::SegmentData >= bytes.size();
        out.push_back(last ? static_cast<char>(length) : guid::MoreSegments);
        if (!ascending) {
            invertFrom(start, out);
            // The inversion above covers the length byte as well, so 09 is put back here, while
            // the final 08 stays as F7.
            if (!last) {
                out.back() = guid::MoreSegments; // only the last length byte is inverted
            }
        }
    }
}

void appendText(std::string_view utf8, bool ascending, std::string& out) {
    // Kept between calls: keys are made for many texts in a row, and most are longer than a short
    // string holds.
    thread_local std::u16string units;
    // The buffer still holds the text of this thread's previous call.
    units.clear();
    if (!utf8ToUtf16(utf8, units)) {
        throw Error("text for an index key is not valid UTF-8");
    }
    appendGeneralSortKey(units, ascending, out);
}

// appendColumnKey() without the clean-up on failure.
void appendColumnValue(ColumnType type, bool ascending, const Value& value, std::string& out) {
    // A null is its flag alone, with no data after it. Boolean columns are left out because they
    // have no null key: a null there is written as No.
    if (value.isNull() && type != ColumnType::Boolean) {
        out.push_back(ascending ? flag::NullAscending : flag::NullDescending);
        return;
    }
    // The flag goes out before the value is checked, so a throw below leaves it in `out`;
    // appendColumnKey() removes it.
    out.push_back(ascending ? flag::Ascending : flag::Descending);
    switch (type) {
    case ColumnType::Boolean: {
        if (!value.isNull() && value.kind != Value::Kind::Integer) {
            throwWrongKind(type, value);
        }
        const bool yes = !value.isNull() && value.integer != 0;
        // Yes ascending and No descending give 00, the other two cases FF.
        out.push_back(yes == ascending ? boolean::Yes : boolean::No);
        return;
    }
    case ColumnType::Byte: {
        const auto byte = static_cast<char>(integerInRange(type, value, 0, 255));
        // A Byte is unsigned, so unlike the wider integers it needs no sign flip: 200 is C8
        // ascending and 37 descending.
        out.push_back(ascending ? byte : static_cast<char>(~static_cast<unsigned char>(byte)));
        return;
    }
    case ColumnType::Integer:
        // The cast to 64 bits sign-extends, so the low two bytes are the 16-bit two's complement
        // form: -2 ends in FF FE and is written as 7F FE.
        appendInteger(static_cast<std::uint64_t>(integerInRange(type, value, std::numeric_limits<std::int16_t>::min(),
                                                                std::numeric_limits<std::int16_t>::max())),
                      2, ascending, out);
        return;
    case ColumnType::Long:
        appendInteger(static_cast<std::uint64_t>(integerInRange(type, value, std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max())),
                      4, ascending, out);
        return;
    case ColumnType::Money:
        if (value.kind != Value::Kind::Money) {
            throwWrongKind(type, value);
        }
        // All 64 bits are written, so no range check is needed.
        appendInteger(static_cast<std::uint64_t>(value.integer), 8, ascending, out);
        return;
    case ColumnType::Single:
        // Narrowing to float comes first, so values that round to the same float share a key.
        appendFloatingPoint(std::bit_cast<std::uint32_t>(static_cast<float>(realOf(type, value, false))), 4, ascending,
                            out);
        return;
    case ColumnType::Double:
    case ColumnType::DateTime:
        appendFloatingPoint(std::bit_cast<std::uint64_t>(realOf(type, value, type == ColumnType::DateTime)), 8,
                            ascending, out);
        return;
    case ColumnType::Guid:
        if (value.kind != Value::Kind::Guid && value.kind != Value::Kind::Text) {
            throwWrongKind(type, value);
        }
        appendSegmented(parseGuid(value.text), ascending, out);
        return;
    case ColumnType::Text:
    case ColumnType::Memo:
        if (value.kind != Value::Kind::Text) {
            throwWrongKind(type, value);
        }
        appendText(value.text, ascending, out);
        return;
    // Only non-null values of these types are refused; a null has already returned with its flag.
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::Numeric:
        break;
    }
    throw Error("index keys of " + std::string(typeName(type)) + " columns are not supported");
}

} // namespace

void appendColumnKey(ColumnType type, bool ascending, const Value& value, std::string& out) {
    const std::size_t start = out.size();
    try {
        appendColumnValue(type, ascending, value, out);
    } catch (...) {
        // Callers can go on using `out` after a failure, with the keys it held before intact.
        out.resize(start); // nothing of a rejected value stays
        throw;
    }
}

std::string encodeIndexKey(const std::vector<KeyColumn>& columns, const std::vector<Value>& values) {
    assert(columns.size() == values.size());
    std::string key;
    // Keys are laid end to end in column order, so a byte comparison meets the first column first.
    // Where assertions are compiled out, lists of unequal length give a key for the shorter one.
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        appendColumnKey(columns[i].type, columns[i].ascending, values[i], key);
    }
    return key;
}

// Gives the same bytes as appendColumnKey() for a non-null value in an ascending Text column. The
// key is local, so a throw needs no clean-up.
std::string generalTextKey(std::string_view utf8) {
    std::string key(1, flag::Ascending);
    appendText(utf8, true, key);
    return key;
}

void appendGeneralTextKey(std::string_view utf8, std::string& out) {
    const std::size_t start = out.size();
    out.push_back(flag::Ascending);
    try {
        appendText(utf8, true, out);
    } catch (...) {
        // Takes back the flag byte too, so `out` is as it was before the call.
        out.resize(start);
        throw;
    }
}

// Already UTF-16, so nothing is rejected as malformed: a lone surrogate gets a code as well. An
// empty text is not a null and gives 7F 01 00.
std::string generalTextKey(std::u16string_view text) {
    std::string key(1, flag::Ascending);
    appendGeneralSortKey(text, true, key);
    return key;
}

} // namespace varzelun::jet
