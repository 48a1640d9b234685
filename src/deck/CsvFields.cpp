// CSV fields (CsvFields.h).
#include "CsvFields.h"

#include "ByteScan.h"

#include <cstring>

namespace varzelun::deck {

namespace {

bool needsQuotes(std::string_view field, bool quoteEmpty) {
    // An empty field holds no byte to scan for, so the caller decides: quoting it keeps an empty
    // text distinct from a null.
    return field.empty() ? quoteEmpty : holdsAnyOf<',', '"', '\r', '\n'>(field);
}

} // namespace

void quoteCsvTail(std::string& out, std::size_t start, bool quoteEmpty) {
    const std::string_view tail(out.data() + start, out.size() - start);
    if (!needsQuotes(tail, quoteEmpty)) {
        return;
    }
    // In place: grow by the two quotes and one per doubled quote, then shift the field right.
    std::size_t quotes = 0;
    // Counts the quotes by hopping from one to the next; the length passed is what remains after
    // `q`.
    for (const char* q = static_cast<const char*>(std::memchr(tail.data(), '"', tail.size())); q != nullptr;
         q = static_cast<const char*>(
             std::memchr(q + 1, '"', static_cast<std::size_t>(tail.data() + tail.size() - q - 1)))) {
        ++quotes;
    }
    const std::size_t length = out.size() - start;
    out.resize(out.size() + 2 + quotes);
    // Taken after the resize, which may move the buffer; `tail` must not be used from here on.
    char* field = out.data() + start;
    if (quotes == 0) {
        std::memmove(field + 1, field, length);
        field[0] = '"';
        field[length + 1] = '"';
        return;
    }
    // Filled from the back, so the write place stays ahead of the bytes still to be read. For a"b
    // the length is 3 with one quote, 6 bytes in all: the closing quote goes to 5, b to 4, the
    // quote pair to 3 and 2, a to 1, the opening quote to 0.
    std::size_t to = length + 2 + quotes;
    field[--to] = '"';
    for (std::size_t from = length; from-- > 0;) {
        field[--to] = field[from];
        if (field[from] == '"') {
            field[--to] = '"';
        }
    }
    field[--to] = '"';
}

void closeCsvQuote(std::string& out, std::size_t start) {
    const char* quote = static_cast<const char*>(std::memchr(out.data() + start, '"', out.size() - start));
    if (quote != nullptr) {
        // The text before the first quote stays where it is; the rest is copied out because `out`
        // is cut there and rebuilt with the quotes doubled.
        const std::string text = out.substr(static_cast<std::size_t>(quote - out.data()));
        out.resize(static_cast<std::size_t>(quote - out.data()));
        for (char c : text) {
            if (c == '"') {
                out.push_back('"');
            }
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void appendCsvField(std::string_view field, bool quoteEmpty, std::string& out) {
    if (!needsQuotes(field, quoteEmpty)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    // Taken after the opening quote, which would otherwise be doubled as part of the text.
    const std::size_t start = out.size();
    out.append(field);
    closeCsvQuote(out, start);
}

} // namespace varzelun::deck
