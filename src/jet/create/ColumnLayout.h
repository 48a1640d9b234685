// One column of a table the writer builds: its name, type and where its values go in a row. Filled
// by the writer from a ColumnPlan (user tables) or by systemTables(), then placed by layOut().
#pragma once

#include "Format.h"
#include "jet/Database.h"

#include <cstdint>
#include <string>

namespace varzelun::jet::writer {

struct ColumnLayout {
    std::string name;
    ColumnType type{};
    std::uint16_t number = 0;      // null-mask bit and index references
    std::uint16_t slot = 0;        // variable columns: slot in the row's offset table
    std::uint16_t fixedOffset = 0; // fixed columns: offset in the fixed area
    std::uint16_t length = 0;      // bytes: fixed types their size, Text 2 x maxChars, Memo 0
    std::uint16_t maxChars = 0;
    std::uint8_t flags = 0;         // format::column flags
    std::uint8_t extendedFlags = 0; // format::column extended flags
    bool sortOrder = false;         // records the General sort order (Text and Memo, system columns)
    bool autoNumber = false;
    bool compressible = false;

    bool fixed() const { return (flags & format::column::FixedFlag) != 0; }
    bool longValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

} // namespace varzelun::jet::writer
