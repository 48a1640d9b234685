// Encodes rows of one table in the Jet 4 row layout, the inverse of RowDecoder (whose header holds
// the layout's OFFSET / SIZE / MEANING table). Memo values stay in the row while small enough,
// otherwise they go to the column's LongValueWriter and the row holds their header.
//
//   RowEncoder encoder(table);
//   std::span<const std::uint8_t> bytes = encoder.encode(row, longValues);
#pragma once

#include "LongValueWriter.h"
#include "TableLayout.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace varzelun::jet::writer {

// A value as the row encoder takes it: null, an integer (fixed columns), the stored bytes of a Text
// or Memo value (plain UCS-2LE, or FF FE and one byte per character when compressed), raw Binary
// bytes, or a Date/Time in days since 1899-12-30.
using RowValue = std::variant<std::monostate, std::int64_t, std::string, double>;

class RowEncoder {
public:
    explicit RowEncoder(const TableLayout& table);

    // Encodes `row`, one value per column; long values that do not stay in the row go to
    // `longValues` (one per memo column, in the order of the table's long-value maps). The result
    // is valid until the next call. Throws varzelun::Error naming the table for a row longer than
    // a Jet 4 row may be.
    std::span<const std::uint8_t> encode(const std::vector<RowValue>& row, std::vector<LongValueWriter>& longValues);

private:
    const TableLayout& m_table;
    std::vector<std::size_t> m_slotColumns; // column index of each variable slot
    std::vector<bool> m_inline;
    std::map<std::size_t, std::vector<std::uint8_t>> m_headers; // long-value headers by column
    std::vector<std::uint8_t> m_out;
};

} // namespace varzelun::jet::writer
