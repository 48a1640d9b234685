// The jet module's per-table cache of every row's location and integer values, filled by the last
// full scan in storage order. Equality on an integer column (`WHERE id = ?`) is answered from it
// while the file on disk is the one the scan read, as its FileStamp tells.
#pragma once

#include "jet/LargeAllocator.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace varzelun::database {

// Identifies one state of the file on disk, as far as the file system tells it.
struct FileStamp {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const std::string& path);

// Every row's location and integer values, as the last full scan read them.
struct RowCache {
    bool complete = false; // the scan that fills it reached the end
    FileStamp stamp;       // the file as it was when the scan started (or after this module's last write)
    std::size_t width = 0; // integer columns per row
    jet::LargeVector<std::int64_t> rowids;
    jet::LargeVector<std::int64_t> values; // rows x width
    jet::LargeVector<std::uint8_t> nulls;  // rows x width
    // Rows by value, per integer column, built on first use.
    std::vector<std::optional<std::unordered_map<std::int64_t, std::vector<std::uint32_t>>>> byValue;
    // Rows by row id, extended on demand up to `rowidsMapped`.
    std::unordered_map<std::int64_t, std::uint32_t> byRowid;
    std::size_t rowidsMapped = 0;

    void reset(std::size_t integerColumns) {
        complete = false;
        stamp = {};
        width = integerColumns;
        rowids.clear();
        values.clear();
        nulls.clear();
        byValue.assign(integerColumns, std::nullopt);
        byRowid.clear();
        rowidsMapped = 0;
    }
    void reserve(std::size_t rows) {
        rowids.reserve(rows);
        values.reserve(rows * width);
        nulls.reserve(rows * width);
    }
    std::size_t rowCount() const { return rowids.size(); }
    std::optional<std::uint32_t> findRowid(std::int64_t rowid) {
        for (; rowidsMapped < rowids.size(); ++rowidsMapped) {
            byRowid.emplace(rowids[rowidsMapped], static_cast<std::uint32_t>(rowidsMapped));
        }
        const auto found = byRowid.find(rowid);
        if (found == byRowid.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    const std::vector<std::uint32_t>* rowsWith(std::size_t slot, std::int64_t value) {
        auto& map = byValue[slot];
        if (!map) {
            map.emplace();
            for (std::uint32_t row = 0; row < rowCount(); ++row) {
                if (!nulls[row * width + slot]) {
                    (*map)[values[row * width + slot]].push_back(row);
                }
            }
        }
        const auto found = map->find(value);
        return found == map->end() ? nullptr : &found->second;
    }
};

} // namespace varzelun::database
