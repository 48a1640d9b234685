// Text keys in Jet 4's General sort order. Every UTF-16 code unit is looked up in a table of runs
// (GeneralSortTable.inc, made by scripts/gen-general-sort-table.py from index keys of the
// independent Jet writer) that says how the character enters the key; surrogates are computed.
#include "GeneralSortOrder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace varzelun::jet {
namespace {

// How a character enters a text key.
enum class CharClass : std::uint8_t {
    Ignored,        // contributes nothing
    Simple,         // primary code only
    Accented,       // primary code, and its accent code (`detail`) in the accent section
    TieBreak,       // no primary code; its position and code (`detail`) in the tie-break section
    AccentModifier, // no primary code; adds `detail` to the accent code before it
    Kana,           // primary code, optional accent code, and kana mark 3
    SmallKana,      // primary code, optional accent code, and kana mark 2
    HighSurrogate,  // computed primary code, accent code 3F
    LowSurrogate,   // computed primary code, accent code 3F
};

// Code points first..(next run's first - 1) share a class and detail; the primary code of code
// point c is code + step x (c - first), written big-endian in codeLength bytes.
struct SortRun {
    char16_t first;
    CharClass charClass;
    std::uint8_t step;
    std::uint8_t codeLength;
    std::uint32_t code;
    std::uint8_t detailLength;
    std::uint16_t detail;
};

using enum CharClass;
constexpr SortRun SortRuns[] = {
#include "GeneralSortTable.inc"
};
static_assert(SortRuns[0].first == 0, "every code unit falls in a run");

struct CharRule {
    CharClass charClass = Ignored;
    std::uint8_t codeLength = 0;
    std::uint32_t code = 0;
    std::uint8_t detailLength = 0;
    std::uint16_t detail = 0;
};

namespace text {
constexpr std::size_t MaxUnits = 255; // an index holds the first 255 code units of a value
constexpr char16_t TrailingBlank = u' ';
} // namespace text

namespace section {
constexpr char EndOfPrimary = 0x01;
constexpr char EndOfText = 0x00;
constexpr std::uint8_t NoAccent = 0x02; // accent placeholder; 00..02 at the end are dropped
constexpr std::uint8_t SurrogateAccent = 0x3F;
constexpr std::uint8_t KanaMarksStart = 0x80; // marks packed two bits each below this prefix
constexpr std::uint8_t KanaMarkSmall = 0x02;
constexpr std::uint8_t KanaMarkNormal = 0x03; // dropped at the end of the marks
constexpr std::array<std::uint8_t, 5> KanaMarksSuffix = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t KanaBeforeTieBreaks = 0xFF;
constexpr unsigned TieBreakPositionStart = 7;
constexpr unsigned TieBreakPositionStep = 4;
constexpr unsigned TieBreakPositionFlag = 0x8000;
constexpr char TieBreakMidfix = 0x06;
} // namespace section

// Primary codes of surrogates, computed from the code unit as Jet does.
namespace surrogate {
constexpr unsigned HighOffset = 10238;
constexpr char16_t LowFirst = 0xDC00;
constexpr unsigned LowBlock = 1024;
// Low surrogates move down by an offset that shrinks by two for each 254 units past the first 8.
unsigned lowOffset(char16_t c) {
    const unsigned inBlock = (static_cast<unsigned>(c) - LowFirst) % LowBlock;
    if (inBlock < 8) {
        return 9992;
    }
    const unsigned band = std::min((inBlock - 8) / 254, 3U);
    return 9990 - 2 * band;
}
} // namespace surrogate

// The rules of the ASCII range, where most of a typical word lies, to be looked up without a search.
constexpr std::array<CharRule, 128> AsciiRules = [] {
    std::array<CharRule, 128> rules{};
    std::size_t run = 0;
    for (std::size_t c = 0; c < rules.size(); ++c) {
        while (run + 1 < std::size(SortRuns) && SortRuns[run + 1].first <= c) {
            ++run;
        }
        const SortRun& r = SortRuns[run];
        rules[c] = CharRule{r.charClass, r.codeLength, r.code + r.step * static_cast<std::uint32_t>(c - r.first),
                            r.detailLength, r.detail};
    }
    return rules;
}();

CharRule ruleFor(char16_t c) {
    if (c < AsciiRules.size()) {
        return AsciiRules[c];
    }
    const auto after = std::upper_bound(std::begin(SortRuns), std::end(SortRuns), c,
                                        [](char16_t unit, const SortRun& run) { return unit < run.first; });
    const SortRun& run = *std::prev(after);
    CharRule rule{run.charClass, run.codeLength, run.code + run.step * static_cast<std::uint32_t>(c - run.first),
                  run.detailLength, run.detail};
    if (run.charClass == HighSurrogate || run.charClass == LowSurrogate) {
        const unsigned offset = run.charClass == HighSurrogate ? surrogate::HighOffset : surrogate::lowOffset(c);
        rule = {Accented, 2, static_cast<std::uint32_t>(c) - offset, 1, section::SurrogateAccent};
    }
    return rule;
}

void appendBigEndian(std::uint32_t value, std::size_t length, std::string& out) {
    for (std::size_t i = length; i-- > 0;) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// The accent section while it is being built: one entry per character with a primary code, filled
// with NoAccent up to the character that has an accent.
class AccentSection {
public:
    // The accent of the character with primary-code index `position`.
    void add(std::size_t position, std::uint16_t detail, std::size_t detailLength) {
        fillTo(position);
        appendBigEndian(detail, detailLength, m_bytes);
        ++m_entries;
    }
    // A modifier of the character before position `position`: it changes the last accent byte, or
    // starts the section when there is none (that byte then does not count as a position).
    void modify(std::size_t position, std::uint8_t modifier) {
        fillTo(position);
        if (m_bytes.empty()) {
            m_bytes.push_back(static_cast<char>(modifier));
            m_leadingModifiers = 1;
        } else {
            m_bytes.back() = static_cast<char>(static_cast<std::uint8_t>(m_bytes.back()) + modifier);
        }
    }
    // Where a tie-break character at primary-code index `position` is counted from.
    std::size_t tieBreakPosition(std::size_t position) const {
        if (!m_started) {
            return position;
        }
        return m_bytes.size() + (position - m_entries) - m_leadingModifiers;
    }
    // The bytes without the trailing placeholders (00..02).
    std::string_view trimmed() const {
        std::size_t size = m_bytes.size();
        while (size > 0 && static_cast<std::uint8_t>(m_bytes[size - 1]) <= section::NoAccent) {
            --size;
        }
        return std::string_view(m_bytes).substr(0, size);
    }

private:
    void fillTo(std::size_t position) {
        m_started = true;
        if (m_entries < position) {
            m_bytes.append(position - m_entries, static_cast<char>(section::NoAccent));
            m_entries = position;
        }
    }

    std::string m_bytes;
    std::size_t m_entries = 0;
    std::size_t m_leadingModifiers = 0;
    bool m_started = false;
};

void appendKanaMarks(std::string marks, std::string& out) {
    while (!marks.empty() && static_cast<std::uint8_t>(marks.back()) == section::KanaMarkNormal) {
        marks.pop_back();
    }
    std::uint8_t packed = section::KanaMarksStart;
    std::size_t inByte = 0;
    for (const char mark : marks) {
        packed = static_cast<std::uint8_t>(packed | (static_cast<std::uint8_t>(mark) << (2 * (2 - inByte))));
        if (++inByte == 3) {
            out.push_back(static_cast<char>(packed));
            packed = section::KanaMarksStart;
            inByte = 0;
        }
    }
    if (inByte > 0) {
        out.push_back(static_cast<char>(packed));
    }
    for (const std::uint8_t b : section::KanaMarksSuffix) {
        out.push_back(static_cast<char>(b));
    }
}

} // namespace

void appendGeneralSortKey(std::u16string_view text, bool ascending, std::string& out) {
    text = text.substr(0, text::MaxUnits);
    while (!text.empty() && text.back() == text::TrailingBlank) {
        text.remove_suffix(1);
    }
    const std::size_t start = out.size();

    AccentSection accents;
    std::string tieBreaks;
    std::string kanaMarks;
    bool anyKana = false;
    std::size_t position = 0; // characters with a primary code so far
    for (const char16_t c : text) {
        const CharRule rule = ruleFor(c);
        const std::size_t here = position;
        if (rule.codeLength > 0) {
            appendBigEndian(rule.code, rule.codeLength, out);
            ++position;
        }
        switch (rule.charClass) {
        case Ignored:
        case Simple:
            break;
        case AccentModifier:
            accents.modify(here, static_cast<std::uint8_t>(rule.detail));
            break;
        case TieBreak: {
            const auto where = static_cast<unsigned>(
                section::TieBreakPositionFlag |
                (section::TieBreakPositionStart + section::TieBreakPositionStep * accents.tieBreakPosition(here)));
            appendBigEndian(where & 0xFFFF, 2, tieBreaks);
            tieBreaks.push_back(section::TieBreakMidfix);
            tieBreaks.push_back(static_cast<char>(rule.detail));
            break;
        }
        case Accented:
        case HighSurrogate: // ruleFor() makes surrogates Accented
        case LowSurrogate:
            accents.add(here, rule.detail, rule.detailLength);
            break;
        case Kana:
        case SmallKana:
            if (rule.detailLength > 0) {
                accents.add(here, rule.detail, rule.detailLength);
            }
            anyKana = true;
            kanaMarks.push_back(
                static_cast<char>(rule.charClass == SmallKana ? section::KanaMarkSmall : section::KanaMarkNormal));
            break;
        }
    }

    out.push_back(section::EndOfPrimary);
    out.append(accents.trimmed());
    if (anyKana || !tieBreaks.empty()) {
        out.push_back(section::EndOfPrimary);
        out.push_back(section::EndOfPrimary);
        if (anyKana) {
            appendKanaMarks(std::move(kanaMarks), out);
            if (!tieBreaks.empty()) {
                out.push_back(static_cast<char>(section::KanaBeforeTieBreaks));
            }
        }
        if (!tieBreaks.empty()) {
            out.push_back(section::EndOfPrimary);
            out.append(tieBreaks);
        }
    }
    if (!ascending) {
        out.push_back(section::EndOfText);
        for (std::size_t i = start; i < out.size(); ++i) {
            out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
        }
    }
    out.push_back(section::EndOfText);
}

} // namespace varzelun::jet
