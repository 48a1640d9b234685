// Delimited records, for the word lists of new decks and imports (see CsvReader.h).
#include "deck/CsvReader.h"

#include "jet/Error.h"
#include "jet/WriterText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace varzelun::deck {

namespace {

// What the reader asks of a file at a time; a record longer than the text in hand is read again
// after the next block.
constexpr std::size_t BlockSize = std::size_t{1} << 20;
// What ahead() shows at least, short of the end.
constexpr std::size_t AheadLeast = std::size_t{1} << 16;

// The first place from `at` on where a stop (the separator, a line feed or a quote) may be, eight
// bytes at a time: a word holds one when one of its bytes XORed with the stop is zero.
std::size_t skipPlain(std::string_view text, std::size_t at, char separator) {
    // Returns the start of the word that holds a stop, or a place with fewer than eight bytes
    // left, so the caller still has to step byte by byte to the stop itself. In the test, a zero
    // byte borrows and gets its high bit set, while `~word` discards bytes whose high bit was set
    // already, as in UTF-8 text.
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    const auto holdsZero = [](std::uint64_t word) { return ((word - Ones) & ~word & Highs) != 0; };
    const std::uint64_t separators = Ones * static_cast<unsigned char>(separator);
    while (at + 8 <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if (holdsZero(word ^ separators) || holdsZero(word ^ (Ones * '\n')) || holdsZero(word ^ (Ones * '"'))) {
            break;
        }
        at += 8;
    }
    return at;
}

// The line, counting from `firstLine`, of the byte at `offset`.
std::size_t lineOf(std::string_view text, std::size_t offset, std::size_t firstLine) {
    return firstLine +
           static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Reads errno, so call it directly after the failed operation.
[[noreturn]] void cannotRead(const std::string& path) {
    throw Error("Cannot read " + path + ": " + std::strerror(errno));
}

} // namespace

// The text is viewed, not copied, so it must outlive the reader. A UTF-8 byte order mark is
// stepped over, or it would become part of the first field.
CsvReader::CsvReader(std::string_view text, std::string fileName, char separator)
    : m_fileName(std::move(fileName)), m_text(text) {
    setSeparator(separator);
    if (m_text.starts_with("\xEF\xBB\xBF")) {
        m_at = 3;
    }
}

CsvReader CsvReader::ofFile(const std::string& path, char separator) {
    CsvReader reader(std::string_view(), path, separator);
    reader.m_file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*reader.m_file) {
        cannotRead(path);
    }
    // Cleared before the first read, since readMore() does nothing once the text is complete. The
    // byte order mark can be looked for only when the first block is in.
    reader.m_complete = false;
    reader.readMore(0);
    if (reader.m_text.starts_with("\xEF\xBB\xBF")) {
        reader.m_at = 3;
    }
    return reader;
}

CsvReader::CsvReader(CsvReader&&) noexcept = default;
CsvReader& CsvReader::operator=(CsvReader&&) noexcept = default;
CsvReader::~CsvReader() = default;

void CsvReader::setSeparator(char separator) {
    // The old separator is unmarked first and the fixed stops are set afterwards, so changing away
    // from or to the same character leaves the table right.
    m_stops[static_cast<unsigned char>(m_separator)] = false;
    m_separator = separator;
    m_stops[static_cast<unsigned char>('\n')] = m_stops[static_cast<unsigned char>('"')] = true;
    m_stops[static_cast<unsigned char>(separator)] = true;
}

// `keep` is the offset in m_text from which text is still needed; what lies before it is dropped.
// The kept text then starts at 0, so callers must set m_at anew, and views handed out earlier no
// longer hold. With 1048576 bytes in hand and `keep` at 1048000, 576 bytes move to the front and
// the buffer grows to 1049152.
bool CsvReader::readMore(std::size_t keep) {
    if (m_complete) {
        return false;
    }
    // The text kept moves to the front; the block read lands after it, the buffer growing only for a
    // record longer than a block.
    const std::size_t kept = m_text.size() - keep;
    if (kept > 0) {
        std::memmove(m_buffer.data(), m_text.data() + keep, kept);
    }
    if (m_buffer.size() < kept + BlockSize) {
        m_buffer.resize(kept + BlockSize);
    }
    m_file->read(m_buffer.data() + kept, static_cast<std::streamsize>(BlockSize));
    // A short read at the end of the file sets the stream's eof and fail bits but not bad, so this
    // catches real read errors alone.
    if (m_file->bad()) {
        cannotRead(m_fileName);
    }
    const auto got = static_cast<std::size_t>(m_file->gcount());
    // A file whose size is an exact multiple of the block takes one more read, which gets nothing
    // and ends it.
    m_complete = got < BlockSize;
    m_text = std::string_view(m_buffer.data(), kept + got);
    return true;
}

std::string_view CsvReader::ahead() {
    // One read is enough, as a block is larger than AheadLeast. Nothing is consumed, and the view
    // holds until the next read.
    if (!m_complete && m_text.size() - m_at < AheadLeast) {
        readMore(m_at);
        m_at = 0;
    }
    return m_text.substr(m_at);
}

void CsvReader::fail(std::size_t line, const std::string& what) {
    // Past the rest of the line, so that the caller may go on with the next record.
    while (true) {
        const auto end = m_text.find('\n', m_at);
        if (end != std::string_view::npos) {
            m_at = end + 1;
            ++m_line;
            break;
        }
        // No line feed in the text in hand, so none of it is kept and the search goes on in the
        // next block.
        if (!readMore(m_text.size())) {
            m_at = m_text.size();
            break;
        }
        m_at = 0;
    }
    throw LineError(line, m_fileName + ", line " + std::to_string(line) + ": " + what);
}

bool CsvReader::nextLine(std::string& line) {
    while (true) {
        const auto end = m_text.find('\n', m_at);
        // The line may go on in the next block, so it is moved to the front and searched again
        // from its start.
        if (end == std::string_view::npos && !m_complete) {
            readMore(m_at);
            m_at = 0;
            continue;
        }
        if (atEnd(m_at)) {
            return false;
        }
        // A last line without a line feed still counts: "a", CR LF, "b" gives a, then b, then
        // false. Quotes have no meaning here, so a quoted line break ends the line.
        const auto stop = end == std::string_view::npos ? m_text.size() : end;
        line.assign(m_text.substr(m_at, stop - m_at));
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        m_at = end == std::string_view::npos ? stop : stop + 1;
        ++m_line;
        return true;
    }
}

bool CsvReader::next(CsvRecord& record) {
    while (true) {
        // When the text runs out in the middle of a record, the record is parsed again from here
        // with more text in hand. The line count goes back as well, because the failed attempt may
        // have counted line feeds.
        const auto start = m_at;
        const auto startLine = m_line;
        const auto parsed = parse(record);
        if (parsed == Parsed::Record) {
            return true;
        }
        if (parsed == Parsed::NeedMore) {
            m_line = startLine;
            readMore(start);
            m_at = 0;
            continue;
        }
        return false;
    }
}

CsvReader::Parsed CsvReader::parse(CsvRecord& record) {
    // Skip lines without any character.
    while (true) {
        if (atEnd(m_at)) {
            return m_complete ? Parsed::End : Parsed::NeedMore;
        }
        if (m_text[m_at] == '\n') {
            ++m_at;
            ++m_line;
            continue;
        }
        if (m_text[m_at] != '\r') {
            break;
        }
        // A CR as the last byte in hand may be half of a CR LF, which the next block decides. A CR
        // without a line feed after it is not an empty line and starts a field.
        if (atEnd(m_at + 1) && !m_complete) {
            return Parsed::NeedMore;
        }
        if (atEnd(m_at + 1) || m_text[m_at + 1] != '\n') {
            break;
        }
        m_at += 2;
        ++m_line;
    }
    // Set after the empty lines, so that the checks at the end and record.line refer to the record
    // itself.
    const std::size_t begin = m_at;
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
        if (!atEnd(m_at) && m_text[m_at] == '"') {
            const auto openedOn = m_line;
            std::optional<std::string>& slot = nextField();
            // A quoted field has a value even when it is empty, whereas an unquoted empty field is
            // left as nullopt below.
            if (!slot) {
                slot.emplace();
            }
            std::string& field = *slot;
            field.clear();
            ++m_at;
            while (true) {
                if (atEnd(m_at)) {
                    if (!m_complete) {
                        return Parsed::NeedMore;
                    }
                    // Reported on the line of the opening quote, since a missing quote can swallow
                    // the text down to the end of the file.
                    fail(openedOn, "a quoted field is not closed (a \" is missing)");
                }
                const char c = m_text[m_at++];
                if (c == '"') {
                    // This quote may be the first of a doubled pair, so the byte after it is
                    // needed before the field can be closed.
                    if (atEnd(m_at) && !m_complete) {
                        return Parsed::NeedMore;
                    }
                    if (!atEnd(m_at) && m_text[m_at] == '"') {
                        field.push_back('"');
                        ++m_at;
                        continue;
                    }
                    break;
                }
                // Line breaks inside quotes belong to the field, but they still count towards the
                // line numbers in messages.
                if (c == '\n') {
                    ++m_line;
                }
                field.push_back(c);
            }
            // Deciding whether the field ends properly takes the next byte, and two when it is a
            // CR.
            if (!m_complete && (atEnd(m_at) || (m_text[m_at] == '\r' && atEnd(m_at + 1)))) {
                return Parsed::NeedMore;
            }
            const bool ends = atEnd(m_at) || m_text[m_at] == m_separator || m_text[m_at] == '\n' ||
                              m_text.substr(m_at).starts_with("\r\n");
            if (!ends) {
                fail(m_line, "unexpected text after a closing quote (a quote inside a quoted field must be doubled)");
            }
        } else {
            // One pass to the field's end, looking out for quotes on the way.
            std::size_t end = m_at;
            bool quote = false;
            while (true) {
                // Jumps over whole words without a stop, then the inner loop finds the exact byte.
                // A quote is noted and passed over, so the loop ends at a separator, a line feed
                // or the end of the text in hand.
                end = skipPlain(m_text, end, m_separator);
                while (end < m_text.size() && !m_stops[static_cast<unsigned char>(m_text[end])]) {
                    ++end;
                }
                if (end == m_text.size() || m_text[end] != '"') {
                    break;
                }
                quote = true;
                ++end;
            }
            // A field that touches the end of the text in hand may continue in the next block.
            if (atEnd(end) && !m_complete) {
                return Parsed::NeedMore;
            }
            auto field = m_text.substr(m_at, end - m_at);
            m_at = end;
            // A CR is dropped just before a line feed or at the very end; anywhere else it stays
            // part of the field.
            if (field.ends_with('\r') && (atEnd(m_at) || m_text[m_at] == '\n')) {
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
        if (atEnd(m_at)) {
            break;
        }
        // A separator promises another field, even at the end of the line: "a," gives two fields,
        // the second nullopt.
        if (m_text[m_at] == m_separator) {
            ++m_at;
            continue;
        }
        // An unquoted field has already passed its CR and stands on the line feed; the two-byte
        // step is for a line that ends in a quoted field.
        m_at += m_text[m_at] == '\n' ? 1u : 2u; // LF or CR LF
        ++m_line;
        break;
    }
    // Drops what an earlier, longer record left behind.
    record.fields.resize(count);
    // The raw bytes are checked once for the whole record. m_at is already past it, so after a
    // throw the caller can go on with the next record.
    const auto bytes = m_text.substr(begin, m_at - begin);
    if (m_checkUtf8) {
        requireUtf8(bytes, m_fileName, record.line);
    }
    requireNoNul(bytes, m_fileName, record.line);
    return Parsed::Record;
}

void requireUtf8(std::string_view text, const std::string& fileName, std::size_t firstLine) {
    const auto bad = jet::firstInvalidUtf8(text);
    if (!bad) {
        return;
    }
    // The line is worked out on failure alone, from the line feeds before the bad byte, so a
    // record spanning several lines is reported where the fault lies.
    const auto line = lineOf(text, *bad, firstLine);
    throw LineError(line,
                    fileName + ", line " + std::to_string(line) + ": the text is not UTF-8 (save the file as UTF-8)");
}

void requireNoNul(std::string_view text, const std::string& fileName, std::size_t firstLine) {
    // Searches the raw text, so a NUL inside quotes is found too.
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) {
        return;
    }
    const auto line = lineOf(text, nul, firstLine);
    throw LineError(line, fileName + ", line " + std::to_string(line) +
                              ": a field holds a NUL character, which a card cannot hold");
}

} // namespace varzelun::deck
