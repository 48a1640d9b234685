// Writes a table's TDEF (format::tdef, format::column, format::realIndex, format::logicalIndex) once
// its rows, index trees and usage maps are in place: the inverse of TableDefinition's parser.
#pragma once

#include "NewFilePages.h"
#include "TableLayout.h"

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace varzelun::jet::writer {

// Where a table's pages are, as its TDEF points at them: row pointers to usage maps, root pages.
struct TablePages {
    std::size_t rowCount = 0;
    std::uint32_t ownedMap = 0;
    std::uint32_t freeMap = 0;
    std::vector<std::uint32_t> indexMaps;                               // per index
    std::vector<std::uint32_t> indexRoots;                              // per index
    std::vector<std::size_t> distinctKeys;                              // per index
    std::vector<std::pair<std::uint32_t, std::uint32_t>> longValueMaps; // per memo column: owned, free
};

// Builds the TDEF of `table` and writes it to its page, and to continuation pages allocated in
// `image` when it is longer than one page.
void writeTableDefinition(PageImage& image, const TableLayout& table, const TablePages& pages);
// The same through any page store: `allocate` gives a new zero page, `page` a page's bytes.
void writeTableDefinition(const std::function<std::uint32_t()>& allocate,
                          const std::function<std::span<std::uint8_t>(std::uint32_t)>& page, const TableLayout& table,
                          const TablePages& pages);

} // namespace varzelun::jet::writer
