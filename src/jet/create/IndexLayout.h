// One index of a table the writer builds: ascending over its columns, one real index behind one
// logical index of the same number.
#pragma once

#include "Format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varzelun::jet::writer {

struct IndexLayout {
    std::string name;
    std::vector<std::uint16_t> columns; // column numbers, in key order
    std::uint8_t flags = 0;             // format::realIndex flags
    std::uint8_t kind = 0;              // format::logicalIndex kind: PrimaryKey or 0
    std::uint8_t cascade = 0;           // both cascade bytes of the logical index

    bool unique() const { return (flags & format::realIndex::UniqueFlag) != 0; }
    bool primaryKey() const { return kind == format::logicalIndex::PrimaryKey; }
};

} // namespace varzelun::jet::writer
