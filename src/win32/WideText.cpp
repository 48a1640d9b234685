#include "WideText.h"

#include <cstdint>

namespace varzelun::win32 {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool isHigh(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append(std::wstring& out, char32_t code) {
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(code));
    }
}

void append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The code point starting at `at` of a UTF-8 text, and how many bytes it takes (1 for a bad byte).
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t count = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 1, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3, code = lead & 0x07u, least = 0x10000;
    } else {
        return Replacement;
    }
    for (std::size_t i = 1; i <= count; ++i) {
        if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80)
            return Replacement;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return Replacement;
    length = count + 1;
    return code;
}

} // namespace

std::wstring wide(std::string_view utf8Text) {
    std::wstring out;
    out.reserve(utf8Text.size());
    for (std::size_t at = 0; at < utf8Text.size();) {
        std::size_t length = 1;
        append(out, decode(utf8Text, at, length));
        at += length;
    }
    return out;
}

std::string utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const wchar_t unit = text[at];
        if (isHigh(unit) && at + 1 < text.size() && isLow(text[at + 1])) {
            append(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(text[at + 1]) - 0xDC00));
            ++at;
        } else if (isHigh(unit) || isLow(unit)) {
            append(out, Replacement);
        } else {
            append(out, static_cast<char32_t>(unit));
        }
    }
    return out;
}

std::wstring leftUnits(std::wstring_view text, std::size_t units) {
    if (text.size() <= units)
        return std::wstring(text);
    std::size_t end = units;
    // Never the first half of a pair without its second.
    if (end > 0 && isHigh(text[end - 1]) && isLow(text[end]))
        --end;
    return std::wstring(text.substr(0, end));
}

std::wstring editLines(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == L'\r') {
            out += L"\r\n";
            if (at + 1 < text.size() && text[at + 1] == L'\n')
                ++at;
        } else if (text[at] == L'\n') {
            out += L"\r\n";
        } else {
            out.push_back(text[at]);
        }
    }
    return out;
}

std::wstring balloonLines(std::wstring_view text) {
    std::wstring out(text);
    for (std::size_t at = 0; at < out.size(); ++at) {
        if (out[at] == L'\r' && (at + 1 == out.size() || out[at + 1] != L'\n'))
            out[at] = L'\n';
    }
    return out;
}

bool startsRightToLeft(std::wstring_view text) {
    for (const wchar_t unit : text) {
        const auto code = static_cast<std::uint32_t>(unit);
        // Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, ..., and the Arabic and Hebrew presentation forms.
        if ((code >= 0x0590 && code <= 0x08FF) || (code >= 0xFB1D && code <= 0xFDFF) ||
            (code >= 0xFE70 && code <= 0xFEFF))
            return true;
        // Latin, Greek, Cyrillic and the other letters written left to right.
        if ((code >= L'A' && code <= L'Z') || (code >= L'a' && code <= L'z') || (code >= 0x00C0 && code <= 0x058F) ||
            (code >= 0x0900 && code <= 0x1FFF) || (code >= 0x3040 && code <= 0x9FFF))
            return false;
    }
    return false;
}

} // namespace varzelun::win32
