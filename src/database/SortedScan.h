// The sorted scan of the jet module: an ORDER BY on a table's own columns. The rows are read once by
// a cursor that keeps its pages (jet::Database::scanKeepingPages), sorted by their keys, and then
// read again from the kept pages in that order, so no value is copied before SQL asks for it. Rows
// equal in every term keep their storage order.
//
//   jet::TableCursor rows = engine.scanKeepingPages(table);
//   while (rows.next()) {}
//   const jet::LargeVector<std::uint32_t> order = sortRows(rows, terms, kinds);
//   for (std::uint32_t row : order) { rows.revisit(row); use(rows.value(column)); }
//
// The order is that of a Jet index on the terms' columns: the rows are sorted by their keys as byte
// strings, the terms' keys one after the other. A term's key is computed only for the rows that the
// terms before it leave tied.
#pragma once

#include "SqlColumns.h"

#include "jet/LargeAllocator.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varzelun::database {

struct OrderTerm {
    std::size_t column = 0;
    bool descending = false;
};

// idxStr of a sorted scan: the terms as "<column><a|d>," in order.
std::string describeSortedScan(const std::vector<OrderTerm>& terms);
std::vector<OrderTerm> parseSortedScan(std::string_view text);

// The row numbers 0 .. rows.passed() - 1 of a cursor that keeps its pages, in the order of `terms`;
// rows with equal keys keep their storage order. Per term, a row's key holds (descending terms invert
// every byte of theirs):
//   null               00 alone (nulls sort first)
//   Integer            7F, then the value as 8 big-endian bytes with the sign bit inverted
//   Real               7F, then the double's bits: sign bit set when >= 0, all bits inverted when < 0
//   Text, Memo         the Jet General sort key (jet::generalTextKey, which starts with 7F)
//   other texts, blobs 7F, then the bytes with 00 written 00 FF, then 00 00
// The cursor is left on one of the rows.
jet::LargeVector<std::uint32_t> sortRows(jet::TableCursor& rows, const std::vector<OrderTerm>& terms,
                                         const std::vector<ColumnKind>& kinds);

// Makes row order[at] of a cursor that keeps its pages the current row, and asks for the rows a
// little further in `order`, so that their bytes are at hand when their turn comes.
void revisitInOrder(jet::TableCursor& rows, std::span<const std::uint32_t> order, std::size_t at);

// The key of one term of the cursor's current row, appended to `out`; `scratch` holds a text.
void appendSortKey(const jet::TableCursor& row, std::size_t column, ColumnKind kind, bool descending, std::string& out,
                   std::string& scratch);

} // namespace varzelun::database
