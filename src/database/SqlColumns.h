// How the SQL tables of the jet module see a Jet column, and how SQL row ids name Jet rows.
#pragma once

#include "jet/Database.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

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

// How a data set shows a number of a result: integers in plain decimal, real numbers with up to 15
// significant digits. A NaN is null to SQL, so nothing.
inline void appendIntegerText(std::int64_t value, std::string& out) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

inline void appendRealText(double value, std::string& out) {
    if (std::isnan(value)) {
        return;
    }
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    if (length > 0) {
        out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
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
