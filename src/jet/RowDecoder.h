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

#include <string>

namespace varzelun::jet {

class RowDecoder {
public:
    RowDecoder(const Database::Impl& db, const Table& table) : m_db(&db), m_table(&table) {}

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
    [[noreturn]] void bad(const std::string& what) const;
    void appendLongValue(const Field& field, std::string& out) const;

    const Database::Impl* m_db;
    const Table* m_table;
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

} // namespace varzelun::jet
