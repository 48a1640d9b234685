// A table the writer builds, system or user: its columns and indexes as they will stand in its TDEF,
// the fixed-area size and slot count of its rows, and the page of its TDEF.
//
//   TableLayout table;
//   table.columns = {...};   // in definition order
//   layOut(table);           // numbers, fixed offsets, variable slots, long-value maps
#pragma once

#include "ColumnLayout.h"
#include "IndexLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varzelun::jet::writer {

struct TableLayout {
    std::string name;
    bool system = false;
    std::vector<ColumnLayout> columns;
    std::vector<IndexLayout> indexes;
    std::vector<std::uint16_t> longValueMaps; // columns that get a pair of long-value maps
    std::uint16_t fixedSize = 0;
    std::uint16_t variableCount = 0;
    std::uint32_t tdefPage = 0;
    std::uint32_t lastAutoNumber = 0;
};

// Assigns column numbers, fixed offsets and variable slots in definition order. Yes/No columns take
// no space in the fixed area (offset 0, length 1).
void layOut(TableLayout& table);

// Size in the fixed area of Boolean, Byte, Integer, Long and DateTime columns; 0 for other types.
std::uint16_t fixedLength(ColumnType type);

// A table, column or index name as messages show it: in single quotes.
std::string quoted(const std::string& name);

// A name as the TDEF stores it, in UTF-16. Throws varzelun::Error "'<name>' is not valid UTF-8".
std::u16string toUtf16(const std::string& name);

} // namespace varzelun::jet::writer
