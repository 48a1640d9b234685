// The run-time integer conversion; the accepted forms are listed in IntegerConversion.h.
#include "review/IntegerConversion.h"

#include "jet/Error.h"

#include <cstddef>
#include <optional>
#include <string>

namespace varzelun::review {

namespace {

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// The 32 bits of a hexadecimal number, or nullopt when `digits` is empty, holds a non-digit or
// needs more than 32 bits (leading zeros do not count).
std::optional<std::uint32_t> parseHex(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        const auto digit = hexDigit(c);
        if (!digit || value > 0x0FFFFFFFu) {
            return std::nullopt;
        }
        value = (value << 4) | *digit;
    }
    return value;
}

// The magnitude of a decimal number, or nullopt when `digits` is empty, holds a non-digit or
// exceeds 2^31 (the magnitude of the smallest 32-bit value).
std::optional<std::uint32_t> parseDecimal(std::string_view digits) {
    constexpr std::uint32_t limit = 0x80000000u;
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint32_t>(c - '0');
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::int32_t fromBits(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits); // two's complement, as the run-time reads them
}

std::optional<std::int32_t> convert(std::string_view text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    const std::string_view rest = text.substr(at);

    std::string_view hexDigits;
    bool hex = false;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        hex = true;
        hexDigits = rest.substr(1);
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = true;
        hexDigits = rest.substr(2);
    }
    if (hex) {
        const auto bits = parseHex(hexDigits);
        if (!bits) {
            return std::nullopt;
        }
        // Negating the bits wraps like the run-time's 32-bit negation: "-$80000000" stays -2147483648.
        return fromBits(negative ? 0u - *bits : *bits);
    }

    const auto magnitude = parseDecimal(rest);
    if (!magnitude || (!negative && *magnitude > 0x7FFFFFFFu)) {
        return std::nullopt;
    }
    return fromBits(negative ? 0u - *magnitude : *magnitude);
}

} // namespace

std::int32_t strToInt(std::string_view text) {
    if (const auto value = convert(text)) {
        return *value;
    }
    throw Error("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace varzelun::review
