// Decodes the columns of one Jet 4 row (format reference, row layout), lazily: reset() checks the
// row's frame (column count, null mask, variable-slot table); each accessor decodes one column.
//
// Row layout, low to high addresses (L = row length, M = ceil(N / 8)):
// OFFSET          SIZE   MEANING
// 0               2      N, the number of null-mask bits (columns when the row was written)
// 2               ...    fixed area: each fixed column at 2 + its fixed offset
// ...             ...    variable data, in slot order
// L-M-4-2V        2      end of variable data (EOD)          } present only when the table
// L-M-4-2V+2      2V     slot start offsets, last slot first } has variable columns
// L-M-2           2      V, the variable slot count          }
// L-M             M      null mask: bit c%8 of byte c/8 set = column number c has a value
#pragma once

#include "DatabaseImpl.h"
#include "Text.h"
#include "ValueFormat.h"

#include <string>

namespace varzelun::jet {

namespace rowdecoder {
// Bytes a value of the type needs; 0 for types whose size comes from the column (text, binary).
inline std::size_t naturalSize(ColumnType type) {
    switch (type) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Integer:
        return 2;
    case ColumnType::Long:
    case ColumnType::Single:
        return 4;
    case ColumnType::Money:
    case ColumnType::Double:
    case ColumnType::DateTime:
        return 8;
    case ColumnType::Guid:
        return 16;
    case ColumnType::Numeric:
        return 17;
    case ColumnType::Ole:
    case ColumnType::Memo:
        return format::longValue::HeaderSize;
    default:
        return 0;
    }
}

} // namespace rowdecoder

class RowDecoder {
public:
    RowDecoder(const Database::Impl& db, const Table& table);

    // Takes the row's bytes (which must stay valid while it is decoded). Throws BadFileError naming
    // `where` when its frame is impossible.
    void reset(const std::uint8_t* row, std::size_t size, RowLocation where);

    bool isNull(std::size_t column) const;
    Value value(std::size_t column) const;
    void appendDisplayText(std::size_t column, std::string& out) const;

    // Where a fixed column's value bytes and its null-mask bit lie, as offsets into the row; for
    // the in-place update. Throws Error naming the row when it has no room for the column.
    struct FixedField {
        std::size_t valueOffset = 0;
        std::size_t maskOffset = 0;
        std::uint8_t maskBit = 0;
        bool present = false; // mask bit set
    };
    FixedField fixedField(std::size_t column) const;

private:
    // A column's stored bytes; `present` false means null.
    struct Field {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        bool present = false;
    };
    Field field(std::size_t column) const;
    bool maskBit(std::uint16_t number) const;
    [[noreturn, gnu::cold, gnu::noinline]] void bad(const std::string& what) const;
    // Kept out of line so that the decoding paths stay small.
    [[noreturn, gnu::cold, gnu::noinline]] void badColumn(std::size_t column, const char* problem) const;
    void appendLongValue(const Field& field, std::string& out) const;

    // What decoding needs of each column, packed together (Column holds names and more).
    struct Layout {
        ColumnType type{};
        bool fixed = false;
        std::uint16_t number = 0;
        std::uint16_t varIndex = 0;
        std::uint32_t offset = 0; // fixed: the value's offset in the row
        std::uint32_t size = 0;   // fixed: the bytes to read; variable: the fewest a value may have
    };

    const Database::Impl* m_db;
    const Table* m_table;
    std::vector<Layout> m_layout;
    const std::uint8_t* m_row = nullptr;
    std::size_t m_size = 0;
    RowLocation m_where;
    std::uint16_t m_columnCount = 0; // N
    std::size_t m_mask = 0;          // offset of the null mask
    std::uint16_t m_varCount = 0;    // V
    std::size_t m_slotTable = 0;     // offset of slot 0's start entry (L-M-4)
    std::size_t m_varEnd = 0;        // EOD value
    std::size_t m_fixedEnd = 0;      // end of the fixed area
    bool m_hasVariable = false;
};

// The per-column accessors run for every value of a scan; they are inline so that each decoding path
// gets its own copy.
inline bool RowDecoder::maskBit(std::uint16_t number) const {
    return (m_row[m_mask + number / 8u] >> (number % 8u)) & 1u;
}

inline RowDecoder::Field RowDecoder::field(std::size_t column) const {
    const Layout& c = m_layout[column];
    Field result;
    if (c.number >= m_columnCount || !maskBit(c.number)) {
        return result; // the row predates the column, or the value is null
    }
    if (c.fixed) {
        if (c.offset + c.size > m_fixedEnd) {
            badColumn(column, "lies outside the row's fixed area");
        }
        result.data = m_row + c.offset;
        result.size = c.size;
        result.present = true;
        return result;
    }
    if (c.varIndex >= m_varCount) {
        return result; // the row predates the column
    }
    const std::size_t entry = m_slotTable - 2 * static_cast<std::size_t>(c.varIndex);
    const std::size_t start = format::u16(m_row + entry);
    const std::size_t end = format::u16(m_row + entry - format::row::OffsetSize);
    if (start < format::row::FixedArea || start > end || end > m_varEnd) {
        badColumn(column, "has variable offsets out of range");
    }
    result.data = m_row + start;
    result.size = end - start;
    result.present = true;
    if (result.size < c.size) {
        badColumn(column, "has a value too short for its type");
    }
    return result;
}

inline void RowDecoder::appendDisplayText(std::size_t column, std::string& out) const {
    const Layout& c = m_layout[column];
    switch (c.type) {
    case ColumnType::Boolean:
        out.push_back(c.number < m_columnCount && maskBit(c.number) ? '1' : '0');
        return;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Text: {
        const Field f = field(column);
        if (!f.present) {
            return;
        }
        if (c.type == ColumnType::Text) {
            appendJetText(f.data, f.size, out);
        } else if (c.type == ColumnType::Byte) {
            appendInteger(f.data[0], out);
        } else if (c.type == ColumnType::Integer) {
            appendInteger(static_cast<std::int16_t>(format::u16(f.data)), out);
        } else {
            appendInteger(static_cast<std::int32_t>(format::u32(f.data)), out);
        }
        return;
    }
    default:
        out += value(column).displayText();
        return;
    }
}

} // namespace varzelun::jet
