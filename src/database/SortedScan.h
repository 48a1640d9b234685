// The sorted scan of the jet module: an ORDER BY on a table's own columns reads the rows whole into
// MaterializedRows and hands them out in `order`; rows equal in every term keep their storage order.
//
//   MaterializedRows rows; rows.clear(columns);
//   ... rows.rowids.push_back(...); rows.values.push_back(storedValue(row, column, kind, rows, scratch));
//   sortRows(rows, terms, kinds);   // fills rows.order
//
// The order is that of a Jet index on the terms' columns: each row's key is computed once, the
// terms' keys one after the other, and the rows are sorted by their keys as byte strings.
#pragma once

#include "LargeBuffers.h"
#include "SqlColumns.h"

#include "jet/Error.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varzelun::database {

// A value of a materialized row: the integer, the double's bits, or where its bytes lie.
struct StoredValue {
    enum class Type : std::uint8_t { Null, Integer, Real, Text, Blob };
    Type type = Type::Null;
    std::uint32_t size = 0; // bytes of a text or blob
    std::uint64_t data = 0; // integer, double bits, or block << 32 | offset
};

// Rows of a table read whole, for a scan that hands them out in another order than storage order.
// The bytes of texts lie end to end in blocks of at least BlockSize, so that storing never copies.
struct MaterializedRows {
    static constexpr std::size_t BlockSize = std::size_t{1} << 20;
    std::size_t width = 0; // columns per row
    std::vector<std::int64_t> rowids;
    std::vector<StoredValue> values; // rows x width
    std::vector<std::string> blocks;
    std::vector<std::string> spareBlocks;
    std::vector<std::uint32_t> order; // the rows in the order they are handed out

    void clear(std::size_t columns) {
        width = columns;
        rowids.clear();
        values.clear();
        for (std::string& block : blocks) {
            block.clear();
            spareBlocks.push_back(std::move(block));
        }
        blocks.clear();
        order.clear();
    }
    StoredValue storeBytes(StoredValue::Type type, std::string_view bytes) {
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw Error("A value of more than 4 GiB cannot be sorted");
        }
        if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < bytes.size()) {
            if (!spareBlocks.empty() && spareBlocks.back().capacity() >= bytes.size()) {
                blocks.push_back(std::move(spareBlocks.back()));
                spareBlocks.pop_back();
            } else {
                // The n-th block holds n MiB at least: few blocks, and large ones for huge pages.
                const std::size_t capacity = std::max({BlockSize, bytes.size(), (blocks.size() + 1) * BlockSize});
                reserveLarge(blocks.emplace_back(), capacity);
            }
        }
        std::string& block = blocks.back();
        const StoredValue value{type, static_cast<std::uint32_t>(bytes.size()),
                                (std::uint64_t{blocks.size() - 1} << 32) | block.size()};
        block.append(bytes);
        return value;
    }
    std::string_view bytesOf(const StoredValue& value) const {
        return std::string_view(blocks[value.data >> 32]).substr(value.data & 0xFFFFFFFF, value.size);
    }
};

struct OrderTerm {
    std::size_t column = 0;
    bool descending = false;
};

// idxStr of a sorted scan: the columns used as a hexadecimal bit mask (bit 63: column 63 and up),
// then ":" and the terms as "<column><a|d>," in order.
std::string describeSortedScan(std::uint64_t columnsUsed, const std::vector<OrderTerm>& terms);
std::pair<std::uint64_t, std::vector<OrderTerm>> parseSortedScan(std::string_view text);

// The value of `column` of the row under `row`, its bytes kept in `rows`; `text` is scratch space.
StoredValue storedValue(const jet::TableCursor& row, std::size_t column, ColumnKind kind, MaterializedRows& rows,
                        std::string& text);

// Fills rows.order with the rows sorted by `terms`; rows with equal keys keep their storage order.
// Per term, in order, a row's key holds (descending terms invert every byte of theirs):
//   null               00 alone (nulls sort first)
//   Integer            7F, then the value as 8 big-endian bytes with the sign bit inverted
//   Real               7F, then the double's bits: sign bit set when >= 0, all bits inverted when < 0
//   Text, Memo         the Jet General sort key (jet::generalTextKey, which starts with 7F)
//   other texts, blobs 7F, then the bytes with 00 written 00 FF, then 00 00
void sortRows(MaterializedRows& rows, const std::vector<OrderTerm>& terms, const std::vector<ColumnKind>& kinds);

// The key of one term of one row, appended to `out` (as sortRows computes it).
void appendSortKey(const MaterializedRows& rows, const StoredValue& value, ColumnKind kind, bool descending,
                   std::string& out);

// Sorted rows are read in an order unrelated to where they lie in memory. Asking the processor for
// the values of the row eight places ahead of `at`, and for the texts of the row four places ahead,
// lets those reads overlap with the work on the current row.
void prefetchSortedRows(const MaterializedRows& rows, std::size_t at);

} // namespace varzelun::database
