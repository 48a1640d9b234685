// RFC 4180 CSV fields for the export (DeckExport.cpp): a field is quoted when it holds a comma, a
// quote, CR or LF, with each quote in it doubled.
//
//   appendCsvField("a,b", false, out);          // "a,b" in quotes
//   const auto start = out.size(); cursor.appendDisplayText(i, out); quoteCsvTail(out, start, false);
#pragma once

#include <string>
#include <string_view>

namespace varzelun::deck {

// Appends `field` to `out` as one CSV field: quoted (quotes doubled) when it holds a comma, a quote,
// CR or LF, or when `quoteEmpty` is set and it is empty (an empty text, as opposed to a null).
void appendCsvField(std::string_view field, bool quoteEmpty, std::string& out);
// The same for a field already appended to `out` from `start` on: quotes it there when needed.
void quoteCsvTail(std::string& out, std::size_t start, bool quoteEmpty);
// Ends a quoted field whose opening quote is already in `out` and whose text starts at `start`:
// doubles the quotes in the text and appends the closing quote.
void closeCsvQuote(std::string& out, std::size_t start);

} // namespace varzelun::deck
