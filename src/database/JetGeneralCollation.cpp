#include "JetGeneralCollation.h"

#include "jet/Error.h"

#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <numeric>

namespace varzelun::database {

namespace {

// Jet sorts these letters as the pairs they stand for; ICU's root order keeps them apart (or, for
// sharp s, a secondary step away). Tertiary differences vanish at strength secondary.
constexpr char16_t TailoringRules[] = u"&ae<<<\u00E6<<<\u00C6 &oe<<<\u0153<<<\u0152 &th<<<\u00FE<<<\u00DE &ss<<<\u00DF";

bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

bool JetGeneralCollation::isTieBreaker(char32_t c) {
    if (c < 0x20) {
        return c < 0x09 || c > 0x0D; // TAB, LF, VT, FF and CR are ordinary white space
    }
    return c == U'-' || c == U'\'' || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x2010 && c <= 0x2014);
}

JetGeneralCollation::JetGeneralCollation() {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    m_collator = ucol_openRules(TailoringRules, -1, UCOL_ON, UCOL_SECONDARY, &parseError, &status);
    if (U_SUCCESS(status)) {
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        ucol_setAttribute(m_collator, UCOL_FRENCH_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(m_collator, UCOL_CASE_LEVEL, UCOL_OFF, &status);
    }
    if (U_FAILURE(status)) {
        ucol_close(m_collator);
        throw Error(std::string("Cannot set up the text sort order: ") + u_errorName(status));
    }

    std::vector<char> ranked;
    for (char32_t c = 0; c < 0x80; ++c) {
        if (!isTieBreaker(c)) {
            ranked.push_back(static_cast<char>(c));
        }
    }
    auto icuOrder = [this](char a, char b) { return compareWithIcu(std::string_view(&a, 1), std::string_view(&b, 1)); };
    std::stable_sort(ranked.begin(), ranked.end(), [&](char a, char b) { return icuOrder(a, b) < 0; });
    std::uint8_t rank = 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (i == 0 || icuOrder(ranked[i - 1], ranked[i]) != 0) {
            ++rank;
        }
        m_asciiRank[static_cast<std::size_t>(ranked[i])] = rank;
    }
}

JetGeneralCollation::~JetGeneralCollation() {
    ucol_close(m_collator);
}

void JetGeneralCollation::strip(std::string_view text, Stripped& out) {
    out.text.clear();
    out.removed.clear();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::uint32_t position = 0;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            c = 0xFFFD;
        }
        const auto character = static_cast<char32_t>(c);
        if (isTieBreaker(character)) {
            out.removed.emplace_back(position, character);
        } else {
            out.text.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            ++position;
        }
    }
}

int JetGeneralCollation::compare(std::string_view a, std::string_view b) const {
    if (isAsciiText(a) && isAsciiText(b)) {
        return compareAscii(a, b);
    }
    return compareWithIcu(a, b);
}

int JetGeneralCollation::compareWithIcu(std::string_view a, std::string_view b) const {
    strip(a, m_left);
    strip(b, m_right);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(m_collator, m_left.text.data(), static_cast<std::int32_t>(m_left.text.size()),
                         m_right.text.data(), static_cast<std::int32_t>(m_right.text.size()), &status);
    if (result != UCOL_EQUAL) {
        return result == UCOL_LESS ? -1 : 1;
    }
    // Equal without the tie-breakers: no tie-breakers first, then earlier positions, then lower codes.
    if (m_left.removed == m_right.removed) {
        return 0;
    }
    return m_left.removed < m_right.removed ? -1 : 1;
}

std::optional<std::uint64_t> JetGeneralCollation::asciiPrefixKey(std::string_view text) const {
    if (!isAsciiText(text)) {
        return std::nullopt;
    }
    // The ranks of the first eight characters that are not tie-breakers, a byte each, padded with
    // zeros: a shorter text sorts before a longer one with the same start, as in compareAscii().
    std::uint64_t key = 0;
    int taken = 0;
    for (std::size_t i = 0; i < text.size() && taken < 8; ++i) {
        const std::uint8_t rank = m_asciiRank[static_cast<unsigned char>(text[i])];
        if (rank != 0) {
            key |= std::uint64_t{rank} << (8 * (7 - taken));
            ++taken;
        }
    }
    return key;
}

int JetGeneralCollation::compareAscii(std::string_view a, std::string_view b) const {
    auto rank = [this](char c) { return m_asciiRank[static_cast<unsigned char>(c)]; };
    // 1. The ranks of the characters that are not tie-breakers (rank 0), left to right.
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && rank(a[i]) == 0) {
            ++i;
        }
        while (j < b.size() && rank(b[j]) == 0) {
            ++j;
        }
        if (i == a.size() || j == b.size()) {
            break;
        }
        if (rank(a[i]) != rank(b[j])) {
            return rank(a[i]) < rank(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i != a.size() || j != b.size()) {
        return i == a.size() ? -1 : 1;
    }
    // 2. Equal so far: compare the tie-breakers as (position among the other characters, code) pairs.
    i = 0;
    j = 0;
    std::uint32_t positionA = 0;
    std::uint32_t positionB = 0;
    for (;;) {
        while (i < a.size() && rank(a[i]) != 0) {
            ++i;
            ++positionA;
        }
        while (j < b.size() && rank(b[j]) != 0) {
            ++j;
            ++positionB;
        }
        if (i == a.size() || j == b.size()) {
            return sign(static_cast<int>(j == b.size()) - static_cast<int>(i == a.size()));
        }
        if (positionA != positionB) {
            return positionA < positionB ? -1 : 1;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
}

} // namespace varzelun::database
