// How the SQL tables of the jet module see a Jet column, and how SQL row ids name Jet rows.
#pragma once

#include "jet/Database.h"

#include <cstdint>

namespace varzelun::database {

// What a column looks like to SQL.
enum class ColumnKind { Integer, Real, Text, DisplayText, Blob };

inline ColumnKind kindOf(jet::ColumnType type) {
    switch (type) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long:
        return ColumnKind::Integer;
    case jet::ColumnType::Single:
    case jet::ColumnType::Double:
        return ColumnKind::Real;
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo:
        return ColumnKind::Text;
    case jet::ColumnType::Binary:
    case jet::ColumnType::Ole:
        return ColumnKind::Blob;
    default:
        return ColumnKind::DisplayText; // money, numeric, date/time, GUID: their display text
    }
}

// The row id SQL sees is the row's location: page in the high bits, slot in the low 16.
inline std::int64_t rowidOf(jet::RowLocation location) {
    return static_cast<std::int64_t>((std::uint64_t{location.page} << 16) | location.slot);
}

inline jet::RowLocation locationOf(std::int64_t rowid) {
    const auto bits = static_cast<std::uint64_t>(rowid);
    return {static_cast<std::uint32_t>(bits >> 16), static_cast<std::uint16_t>(bits & 0xFFFF)};
}

} // namespace varzelun::database
