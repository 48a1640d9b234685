// The entries of a table's indexes as a Jet 4 file's pages hold them (through the engine's index
// walk), for comparing index keys written by another program with ours.
//
//   for (const auto& index : readIndexes(bytes, table.tdefPage)) {
//       for (const auto& [where, key] : index.keys) { ... }   // key bytes of the row at `where`
//   }
#pragma once

#include "jet/Database.h"
#include "jet/IndexKey.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::jet::testing {

struct IndexEntries {
    std::vector<std::uint16_t> columnNumbers; // in index order
    std::vector<bool> ascending;              // one per column
    std::vector<ColumnType> types;            // one per column, from the table's column records
    std::uint8_t flags = 0;                   // 0x01 unique, 0x02 ignore nulls, 0x08 required
    std::uint32_t rootPage = 0;
    // Key bytes (without the row pointer) by the data page and row number the entry points at.
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::string> keys;
    std::size_t entryCount = 0; // entries read, to notice two entries for one row
};

// Every real index of the table whose definition starts at `tdefPage`, in definition order.
std::vector<IndexEntries> readIndexes(const std::vector<std::uint8_t>& file, std::uint32_t tdefPage);
// The same, of the file at `path`.
std::vector<IndexEntries> readIndexes(const std::string& path, std::uint32_t tdefPage);

} // namespace varzelun::jet::testing
