// What every varzelun-deck subcommand shares: the usage error, argument checks, integer parsing,
// buffered output and RFC 4180 CSV fields.
#pragma once

#include "jet/Error.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::tools {

// Wrong usage: main prints the usage and exits with status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Throws UsageError unless `arguments` has between `least` and `most` entries.
void requireArguments(const std::vector<std::string>& arguments, std::size_t least, std::size_t most);

// Decimal integer with an optional sign and nothing else; nullopt otherwise (also on overflow).
std::optional<std::int64_t> parseInteger(std::string_view text);

// Collects output in a large buffer and writes it to a stdio stream in big pieces.
class Output {
public:
    explicit Output(std::FILE* stream) : m_stream(stream) { m_buffer.reserve(Capacity); }
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string& buffer() { return m_buffer; }
    // Writes the buffer out once it is large; throws varzelun::Error when the stream fails.
    void drainIfFull() {
        if (m_buffer.size() >= Capacity) {
            flush();
        }
    }
    void flush();
    // Writes what is buffered, then `text`.
    void write(std::string_view text);

private:
    static constexpr std::size_t Capacity = 1 << 18;
    std::FILE* m_stream;
    std::string m_buffer;
};

// Appends `field` to `out` as one CSV field: quoted (quotes doubled) when it holds a comma, a quote,
// CR or LF, or when `quoteEmpty` is set and it is empty (an empty text, as opposed to a null).
void appendCsvField(std::string_view field, bool quoteEmpty, std::string& out);
// The same for a field already appended to `out` from `start` on: quotes it there when needed.
void quoteCsvTail(std::string& out, std::size_t start, bool quoteEmpty);
// Ends a quoted field whose opening quote is already in `out` and whose text starts at `start`:
// doubles the quotes in the text and appends the closing quote.
void closeCsvQuote(std::string& out, std::size_t start);

// Appends `text` to `out` with backslash, TAB, LF and CR written \\, \t, \n and \r, so that a text
// stays one field of one TAB-separated line.
void appendEscaped(std::string_view text, std::string& out);

} // namespace varzelun::tools
