// Reads delimited text (RFC 4180, with a separator of choice) record by record: fields separated by
// the separator (a comma unless told), records by CR LF or LF, fields optionally in double quotes (a
// quote inside doubled), quoted fields may span lines. The text is a string in memory or a file read
// in blocks of 1 MiB, so a long list never needs room for all of it.
//
//   CsvReader reader = CsvReader::ofFile("words.tsv", '\t');
//   for (CsvRecord record; reader.next(record);) { use(record.line, record.fields); }
//
// An unquoted empty field reads as nullopt, a quoted empty one ("") as an empty text, so a null and
// an empty text exported by `varzelun-deck export` come back apart. Lines with no characters at all
// are skipped. A record that is malformed, is not UTF-8 or holds a NUL character throws LineError
// "words.csv, line 7: <what is wrong>"; the reader has then passed it (to the end of its line), and
// next() goes on with the record after it.
#pragma once

#include "jet/Error.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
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
    CsvReader(std::string_view text, std::string fileName, char separator = ',');
    // The file at `path`, read in blocks; throws varzelun::Error "Cannot read PATH: <reason>".
    static CsvReader ofFile(const std::string& path, char separator = ',');
    CsvReader(CsvReader&&) noexcept;
    CsvReader& operator=(CsvReader&&) noexcept;
    ~CsvReader();

    // Reads the next record; false at the end of the text.
    bool next(CsvRecord& record);
    // Reads the next line as it is (without its line break), for header lines that are not records;
    // false at the end of the text.
    bool nextLine(std::string& line);
    // The text from the reader's place on, as far as it has been read (at least 64 KiB, or to the
    // end): for guessing what kind of text it is.
    std::string_view ahead();
    // Whether ahead() reaches the end of the text.
    bool aheadIsAll() const { return m_complete; }
    // The separator of the fields from the next record on.
    void setSeparator(char separator);
    // Whether records are checked to be UTF-8 (they are unless told otherwise): a caller that reads a
    // text a second time, after it checked every record, and hands the fields to a writer that refuses
    // what is not UTF-8 may leave it out.
    void checkUtf8(bool check) { m_checkUtf8 = check; }
    char separator() const { return m_separator; }

private:
    enum class Parsed { Record, NeedMore, End };
    Parsed parse(CsvRecord& record);
    // Keeps the text from `keep` on and reads the next block after it; false at the end of the file.
    bool readMore(std::size_t keep);
    bool atEnd(std::size_t at) const { return at >= m_text.size(); }
    [[noreturn]] void fail(std::size_t line, const std::string& what);

    std::string m_fileName;
    std::unique_ptr<std::istream> m_file; // null: m_text is the whole text
    std::string m_buffer;                 // the block read from m_file, which m_text views
    std::string_view m_text;
    bool m_complete = true; // m_text holds the text to its end
    bool m_stops[256] = {};
    char m_separator = ',';
    bool m_checkUtf8 = true;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

// "<file>, line N: the text is not UTF-8" for the first line holding bytes that are not UTF-8, as
// LineError; returns normally when all of `text` is UTF-8. `firstLine` is the line `text` starts on.
void requireUtf8(std::string_view text, const std::string& fileName, std::size_t firstLine = 1);
// "<file>, line N: a field holds a NUL character, which a card cannot hold" for the first line
// holding one, as LineError; returns normally when `text` holds none.
void requireNoNul(std::string_view text, const std::string& fileName, std::size_t firstLine = 1);

} // namespace varzelun::deck
