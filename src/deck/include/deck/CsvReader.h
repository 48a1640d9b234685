// Reads CSV text (RFC 4180) record by record: fields separated by commas, records by CR LF or LF,
// fields optionally in double quotes (a quote inside doubled), quoted fields may span lines.
//
//   CsvReader reader(text, "words.csv");
//   for (CsvRecord record; reader.next(record);) { use(record.line, record.fields); }
//
// An unquoted empty field reads as nullopt, a quoted empty one ("") as an empty text, so a null and
// an empty text exported by `varzelun-deck export` come back apart. Lines with no characters at all
// are skipped. Malformed input throws LineError "words.csv, line 7: <what is wrong>".
#pragma once

#include "jet/Error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::deck {

// A refusal of one line of a text file the user gave (a word list, say), for callers that show the
// line apart from the message: what() is the whole text the user reads, "words.csv, line 7: the word
// is empty"; line() is 7, or 0 when the file as a whole is refused (it is empty, say).
class LineError : public Error {
public:
    LineError(std::size_t line, const std::string& message) : Error(message), m_line(line) {}
    std::size_t line() const { return m_line; }

private:
    std::size_t m_line;
};

struct CsvRecord {
    std::size_t line = 0; // line on which the record starts, counting from 1
    std::vector<std::optional<std::string>> fields;
};

class CsvReader {
public:
    // `text` must stay alive while the reader is used; a UTF-8 byte order mark at its start is skipped.
    CsvReader(std::string_view text, std::string fileName);

    // Reads the next record; false at the end of the text.
    bool next(CsvRecord& record);
    // The line the reader has reached (for progress reports).

private:
    [[noreturn]] void fail(std::size_t line, const std::string& what) const;

    std::string_view m_text;
    std::string m_fileName;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

// "<file>, line N: the text is not UTF-8" for the first line holding bytes that are not UTF-8, as
// LineError; returns normally when all of `text` is UTF-8.
void requireUtf8(std::string_view text, const std::string& fileName);
// "<file>, line N: a field holds a NUL character, which a card cannot hold" for the first line
// holding one, as LineError; returns normally when `text` holds none.
void requireNoNul(std::string_view text, const std::string& fileName);

} // namespace varzelun::deck
