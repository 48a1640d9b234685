// CSV records, for the word lists of new decks and imports (see CsvReader.h).
#include "deck/CsvReader.h"

#include "jet/Error.h"
#include "jet/WriterText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace varzelun::deck {

namespace {

// The bytes that end an unquoted field or may not be in one.
constexpr std::array<bool, 256> Stops = [] {
    std::array<bool, 256> stops{};
    stops[','] = stops['\n'] = stops['"'] = true;
    return stops;
}();

// The first place from `at` on where a byte of Stops may be, eight bytes at a time: a word holds one
// when one of its bytes XORed with the stop is zero.
std::size_t skipPlain(std::string_view text, std::size_t at) {
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    const auto holdsZero = [](std::uint64_t word) { return ((word - Ones) & ~word & Highs) != 0; };
    while (at + 8 <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if (holdsZero(word ^ (Ones * ',')) || holdsZero(word ^ (Ones * '\n')) || holdsZero(word ^ (Ones * '"'))) {
            break;
        }
        at += 8;
    }
    return at;
}

} // namespace

CsvReader::CsvReader(std::string_view text, std::string fileName) : m_text(text), m_fileName(std::move(fileName)) {
    if (m_text.starts_with("\xEF\xBB\xBF")) {
        m_at = 3;
    }
}

void CsvReader::fail(std::size_t line, const std::string& what) const {
    throw LineError(line, m_fileName + ", line " + std::to_string(line) + ": " + what);
}

bool CsvReader::next(CsvRecord& record) {
    // Skip lines without any character.
    while (m_at < m_text.size() && (m_text[m_at] == '\n' || m_text.substr(m_at).starts_with("\r\n"))) {
        m_at += m_text[m_at] == '\n' ? 1u : 2u;
        ++m_line;
    }
    if (m_at >= m_text.size()) {
        return false;
    }
    record.line = m_line;
    // The record's fields take the places of the last record's, whose texts keep their room.
    std::size_t count = 0;
    const auto nextField = [&]() -> std::optional<std::string>& {
        if (count == record.fields.size()) {
            record.fields.emplace_back();
        }
        return record.fields[count++];
    };
    while (true) {
        // One field, starting at m_at.
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            const auto openedOn = m_line;
            std::optional<std::string>& slot = nextField();
            if (!slot) {
                slot.emplace();
            }
            std::string& field = *slot;
            field.clear();
            ++m_at;
            while (true) {
                if (m_at >= m_text.size()) {
                    fail(openedOn, "a quoted field is not closed (a \" is missing)");
                }
                const char c = m_text[m_at++];
                if (c == '"') {
                    if (m_at < m_text.size() && m_text[m_at] == '"') {
                        field.push_back('"');
                        ++m_at;
                        continue;
                    }
                    break;
                }
                if (c == '\n') {
                    ++m_line;
                }
                field.push_back(c);
            }
            const bool atEnd = m_at >= m_text.size() || m_text[m_at] == ',' || m_text[m_at] == '\n' ||
                               m_text.substr(m_at).starts_with("\r\n");
            if (!atEnd) {
                fail(m_line, "unexpected text after a closing quote (a quote inside a quoted field must be doubled)");
            }
        } else {
            // One pass to the field's end, looking out for quotes on the way.
            std::size_t end = m_at;
            bool quote = false;
            while (true) {
                end = skipPlain(m_text, end);
                while (end < m_text.size() && !Stops[static_cast<unsigned char>(m_text[end])]) {
                    ++end;
                }
                if (end == m_text.size() || m_text[end] != '"') {
                    break;
                }
                quote = true;
                ++end;
            }
            auto field = m_text.substr(m_at, end - m_at);
            m_at = end;
            if (field.ends_with('\r') && (m_at >= m_text.size() || m_text[m_at] == '\n')) {
                field.remove_suffix(1);
            }
            if (quote) {
                fail(m_line, "a quote inside a field that does not start with a quote (put the field in quotes and "
                             "double the quote)");
            }
            std::optional<std::string>& slot = nextField();
            if (field.empty()) {
                slot.reset();
            } else if (slot) {
                slot->assign(field);
            } else {
                slot.emplace(field);
            }
        }
        if (m_at >= m_text.size()) {
            break;
        }
        if (m_text[m_at] == ',') {
            ++m_at;
            continue;
        }
        m_at += m_text[m_at] == '\n' ? 1u : 2u; // LF or CR LF
        ++m_line;
        break;
    }
    record.fields.resize(count);
    return true;
}

namespace {

// The line, counting from 1, of the byte at `offset`.
std::size_t lineOf(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

} // namespace

void requireUtf8(std::string_view text, const std::string& fileName) {
    const auto bad = jet::firstInvalidUtf8(text);
    if (!bad) {
        return;
    }
    const auto line = lineOf(text, *bad);
    throw LineError(line,
                    fileName + ", line " + std::to_string(line) + ": the text is not UTF-8 (save the file as UTF-8)");
}

void requireNoNul(std::string_view text, const std::string& fileName) {
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) {
        return;
    }
    const auto line = lineOf(text, nul);
    throw LineError(line, fileName + ", line " + std::to_string(line) +
                              ": a field holds a NUL character, which a card cannot hold");
}

} // namespace varzelun::deck
