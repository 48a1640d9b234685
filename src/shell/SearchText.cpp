/*
 * Folds UTF-8 text so that spellings differing only in letter case, or in the Arabic and Persian
 * forms of kaf and yeh, come out as the same bytes. ASCII goes through a table and two-byte Arabic
 * letters are compared as bytes; the rest is decoded, folded and encoded again. Bytes that do not
 * form a sequence are copied unchanged, so bad input never stops the work.
 */
#include "SearchText.h"

#include "jet/WriterText.h"

#include <QChar>

#include <array>
#include <cstdint>

namespace varzelun::shell {

namespace {

constexpr char32_t ArabicKaf = 0x0643;
constexpr char32_t PersianKaf = 0x06A9;
constexpr char32_t AlefMaksura = 0x0649;
constexpr char32_t ArabicYeh = 0x064A;
constexpr char32_t PersianYeh = 0x06CC;

constexpr std::array<char, 128> asciiLower = [] {
    std::array<char, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return table;
}();

// The kaf and yeh cases must agree with the byte pairs in foldForSearch, which handles the
// two-byte forms before they get here.
char32_t folded(char32_t c) {
    switch (c) {
    case ArabicKaf:
        return PersianKaf;
    case ArabicYeh:
    case AlefMaksura:
        return PersianYeh;
    default:
        break;
    }
    // The Arabic block has no letter case.
    if (c >= 0x0600 && c <= 0x06FF)
        return c;
    return QChar::toCaseFolded(c);
}

// The length of the UTF-8 sequence starting with `lead`, 0 for a byte that starts none.
std::size_t sequenceLength(std::uint8_t lead) {
    // C0 and C1 could start only overlong forms, and bytes from F5 up would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

// Appends to `out` without clearing it, so a caller reusing a buffer empties it first.
void foldForSearch(std::string_view utf8, std::string& out) {
    // Only a first estimate, as folding can lengthen text: U+023A takes two bytes, its folded form
    // U+2C65 three.
    out.reserve(out.size() + utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[at]);
        if (lead < 0x80) {
            out.push_back(asciiLower[lead]);
            ++at;
            continue;
        }
        // The Arabic block (U+0600 to U+06FF, lead bytes D8 to DB) has no case: only kaf and yeh change.
        if (lead >= 0xD8 && lead <= 0xDB && at + 1 < utf8.size() &&
            (static_cast<std::uint8_t>(utf8[at + 1]) & 0xC0) == 0x80) {
            const auto next = static_cast<std::uint8_t>(utf8[at + 1]);
            if (lead == 0xD9 && next == 0x83) {
                out += "\xDA\xA9"; // U+0643 -> U+06A9
            } else if (lead == 0xD9 && (next == 0x89 || next == 0x8A)) {
                out += "\xDB\x8C"; // U+0649, U+064A -> U+06CC
            } else {
                out.push_back(utf8[at]);
                out.push_back(utf8[at + 1]);
            }
            at += 2;
            continue;
        }
        const std::size_t length = sequenceLength(lead);
        bool valid = length != 0 && at + length <= utf8.size();
        // The mask keeps the lead byte's payload, and each following byte adds six bits: C3 89
        // gives 3, then 3 * 64 + 9 = 201, U+00C9, which folds to U+00E9.
        char32_t c = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(utf8[at + i]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        // Moving on by a single byte lets the next one start a sequence of its own: in E2 41 the
        // E2 is copied and the 41 still becomes "a".
        if (!valid) {
            out.push_back(utf8[at]);
            ++at;
            continue;
        }
        jet::appendUtf8(folded(c), out);
        at += length;
    }
}

std::string foldedForSearch(std::string_view utf8) {
    std::string out;
    foldForSearch(utf8, out);
    return out;
}

} // namespace varzelun::shell
