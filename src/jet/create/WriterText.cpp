// Text encoding for the Jet 4 writer (see WriterText.h).
#include "jet/WriterText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace varzelun::jet {

namespace {

// Decodes one code point at `at`; returns its length, or 0 when the bytes there are not UTF-8.
std::size_t decodeOne(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The code point of a two-byte sequence at `at` (U+0080 to U+07FF, as Arabic, Persian and most
// other alphabets beyond Latin need), or 0 when the bytes there are something else.
char16_t twoByteUnit(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0xC2 || lead > 0xDF || at + 1 >= text.size()) {
        return 0;
    }
    const auto next = static_cast<unsigned char>(text[at + 1]);
    return (next & 0xC0) == 0x80 ? static_cast<char16_t>(((lead & 0x1Fu) << 6) | (next & 0x3Fu)) : char16_t{0};
}

// Walks `text` code point by code point: the offset of the first byte that is not UTF-8 (or
// text.size()), and the UTF-16 units before it.
std::pair<std::size_t, std::size_t> walkUtf8(std::string_view text) {
    char32_t codePoint = 0;
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size(); ++units) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        if (twoByteUnit(text, at) != 0) {
            at += 2;
            continue;
        }
        const auto length = decodeOne(text, at, codePoint);
        if (length == 0) {
            return {at, units};
        }
        at += length;
        units += codePoint < 0x10000 ? 0 : 1;
    }
    return {text.size(), units};
}

} // namespace

std::optional<std::size_t> firstInvalidUtf8(std::string_view text) {
    const auto [end, units] = walkUtf8(text);
    return end == text.size() ? std::nullopt : std::optional<std::size_t>(end);
}

void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::optional<std::size_t> utf16Units(std::string_view text) {
    const auto [end, units] = walkUtf8(text);
    return end == text.size() ? std::optional<std::size_t>(units) : std::nullopt;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
    std::u16string units;
    if (!utf8ToUtf16(text, units)) {
        return std::nullopt;
    }
    return units;
}

bool utf8ToUtf16(std::string_view text, std::u16string& units) {
    units.resize(text.size()); // never more units than bytes
    std::size_t count = 0;
    char32_t codePoint = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            units[count++] = static_cast<char16_t>(text[at++]);
            continue;
        }
        if (const char16_t unit = twoByteUnit(text, at); unit != 0) {
            units[count++] = unit;
            at += 2;
            continue;
        }
        const auto length = decodeOne(text, at, codePoint);
        if (length == 0) {
            units.clear();
            return false;
        }
        at += length;
        if (codePoint < 0x10000) {
            units[count++] = static_cast<char16_t>(codePoint);
        } else {
            const auto offset = codePoint - 0x10000;
            units[count++] = static_cast<char16_t>(0xD800 + (offset >> 10));
            units[count++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    units.resize(count);
    return true;
}

namespace {

bool compresses(const std::u16string& text, bool compressible) {
    return compressible && text.size() >= 3 &&
           std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 1 && unit <= 0xFF; });
}

template <typename Bytes> void encodeInto(const std::u16string& text, bool compressible, Bytes& bytes) {
    using Byte = typename Bytes::value_type;
    if (compresses(text, compressible)) {
        bytes.resize(text.size() + 2);
        bytes[0] = static_cast<Byte>(0xFF);
        bytes[1] = static_cast<Byte>(0xFE);
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes[i + 2] = static_cast<Byte>(text[i]);
        }
        return;
    }
    bytes.resize(2 * text.size());
    if constexpr (std::endian::native == std::endian::little) {
        if (!text.empty()) {
            std::memcpy(bytes.data(), text.data(), 2 * text.size()); // UCS-2LE is the units' own layout
        }
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<Byte>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<Byte>(text[i] >> 8);
    }
}

} // namespace

std::vector<std::uint8_t> encodeJetText(const std::u16string& text, bool compressible) {
    std::vector<std::uint8_t> bytes;
    encodeInto(text, compressible, bytes);
    return bytes;
}

void encodeJetText(const std::u16string& text, bool compressible, std::string& out) {
    encodeInto(text, compressible, out);
}

} // namespace varzelun::jet
