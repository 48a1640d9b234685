// Jet 4 rows from values (see RowEncoder.h).
#include "RowEncoder.h"

#include "jet/Error.h"

#include <cstring>

namespace varzelun::jet::writer {

namespace {
// Counts the whole encoded row, from the column count through the null mask; a row of exactly 4060
// bytes is still accepted.
constexpr std::size_t MaxRowLength = 4060;
// A Memo value this long or shorter stays in the row while the row still fits.
constexpr std::size_t InlineLongValue = 64;
} // namespace

// Inverts the column-to-slot mapping, because encode() must lay out variable data in slot order,
// which need not be column order. The table is held by reference and must outlive the encoder.
RowEncoder::RowEncoder(const TableLayout& table) : m_table(table), m_slotColumns(table.variableCount) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (!table.columns[i].fixed()) {
            m_slotColumns[table.columns[i].slot] = i;
        }
    }
}

// The length is settled before any byte is written, because the mask, slot count and slot offsets
// are all placed backwards from the row's end.
std::span<const std::uint8_t> RowEncoder::encode(const std::vector<RowValue>& row,
                                                 std::vector<LongValueWriter>& longValues) {
    using format::longValue::HeaderSize;
    const auto& columns = m_table.columns;
    // Rounds up to whole bytes: 8 columns need 1 mask byte, 9 need 2.
    const std::size_t maskSize = (columns.size() + 7) / 8;
    const bool variable = m_table.variableCount > 0;
    // 1. The row's length with every memo value outside the row.
    std::size_t length =
        format::row::FixedArea + m_table.fixedSize + maskSize +
        (variable ? format::row::VarCountSize + format::row::OffsetSize * (std::size_t{m_table.variableCount} + 1) : 0);
    // A null adds nothing here, though its slot offset is already counted. A memo counts as its
    // header alone until the next step decides where its data goes.
    for (const auto column : m_slotColumns) {
        if (const auto* bytes = std::get_if<std::string>(&row[column])) {
            length += columns[column].longValue() ? HeaderSize : bytes->size();
        }
    }
    // 2. Memo values: inline while small and the row still fits, else on long-value pages.
    m_inline.assign(columns.size(), false);
    for (std::size_t i = 0; i < m_table.longValueMaps.size(); ++i) {
        const auto number = m_table.longValueMaps[i];
        const auto* data = std::get_if<std::string>(&row[number]);
        if (data == nullptr) {
            continue;
        }
        // The header is already in `length`, so just the data is added. Earlier maps get the space
        // first: from 4000 bytes, a 40-byte memo makes 4040 and stays, and a second one would make
        // 4080 and goes to its writer.
        if (data->size() <= InlineLongValue && length + data->size() <= MaxRowLength) {
            m_inline[number] = true;
            length += data->size();
        } else {
            // Headers from earlier rows may linger in this map. That does no harm, since one is
            // read below just for a value that was stored in this call.
            m_headers[number] = longValues[i].store(*data);
        }
    }
    if (length > MaxRowLength) {
        throw Error("A row of table " + quoted(m_table.name) + " needs " + std::to_string(length) +
                    " bytes; Jet 4 rows hold at most " + std::to_string(MaxRowLength));
    }
    // 3. Column count, fixed area, variable data, end of data, slot offsets (last first), slot count, mask.
    m_out.assign(length, 0);
    std::uint8_t* out = m_out.data();
    std::uint8_t* mask = out + length - maskSize;
    put16(out, static_cast<unsigned>(columns.size()));
    for (const auto& column : columns) {
        const auto& value = row[column.number];
        // The buffer was zeroed, so a null already has a clear mask bit and zero bytes in the
        // fixed area.
        if (std::holds_alternative<std::monostate>(value)) {
            continue;
        }
        // A Boolean has no bytes of its own: its mask bit is the value, so false looks the same as
        // null.
        const bool present = column.type != ColumnType::Boolean || std::get<std::int64_t>(value) != 0;
        if (present) {
            mask[column.number / 8] |= static_cast<std::uint8_t>(1u << (column.number % 8));
        }
        if (!column.fixed() || column.type == ColumnType::Boolean) {
            continue;
        }
        std::uint8_t* at = out + format::row::FixedArea + column.fixedOffset;
        if (column.type == ColumnType::DateTime) {
            putDouble(at, std::get<double>(value));
        } else {
            // Writes the low `length` bytes, least significant first; -2 in a 2-byte column
            // becomes FE FF.
            const auto integer = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
            for (std::size_t i = 0; i < column.length; ++i) {
                at[i] = static_cast<std::uint8_t>(integer >> (8 * i));
            }
        }
    }
    if (!variable) {
        return m_out;
    }
    std::size_t at = format::row::FixedArea + std::size_t{m_table.fixedSize};
    std::uint8_t* offsets = mask - format::row::VarCountSize; // slot count, then offsets downward
    put16(offsets, m_table.variableCount);
    for (std::size_t slot = 0; slot < m_slotColumns.size(); ++slot) {
        const auto number = m_slotColumns[slot];
        // Written before the null test, so a null slot starts where the next one starts and reads
        // back as zero bytes long.
        put16(offsets - format::row::OffsetSize * (slot + 1), static_cast<unsigned>(at));
        const auto* bytes = std::get_if<std::string>(&row[number]);
        if (bytes == nullptr) {
            continue;
        }
        if (!columns[number].longValue()) {
            std::memcpy(out + at, bytes->data(), bytes->size());
            at += bytes->size();
        } else if (m_inline[number]) {
            put32(out + at, static_cast<std::uint32_t>(bytes->size()) | format::longValue::KindInline);
            std::memcpy(out + at + HeaderSize, bytes->data(), bytes->size());
            at += HeaderSize + bytes->size();
        } else {
            std::memcpy(out + at, m_headers[number].data(), HeaderSize);
            at += HeaderSize;
        }
    }
    // The end of data also closes the last slot, whose length is this value minus its start.
    put16(offsets - format::row::OffsetSize * (m_slotColumns.size() + 1), static_cast<unsigned>(at));
    return m_out;
}

} // namespace varzelun::jet::writer
