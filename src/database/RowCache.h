// The jet module's per-table cache of every row's location and integer values, filled by the last
// full scan in storage order. Equality on an integer column (`WHERE id = ?`) is answered from it
// while the file on disk is the one the scan read, as its FileStamp tells. A table larger than the
// budget (jet/Budgets.h) keeps no cache, except for the batch that fills it for itself.
#pragma once

#include "jet/Budgets.h"
#include "jet/LargeAllocator.h"
#include "jet/Platform.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varzelun::database {

// Identifies one state of the file on disk, as far as the file system tells it.
using FileStamp = jet::platform::FileStamp;

FileStamp stampOf(const std::string& path);

// Every row's location and integer values, as the last full scan read them.
struct RowCache {
    bool complete = false; // the scan that fills it reached the end
    FileStamp stamp;       // the file as it was when the scan started (or after this module's last write)
    std::size_t width = 0; // integer columns per row
    jet::LargeVector<std::int64_t> rowids;
    jet::LargeVector<std::int64_t> values; // rows x width
    jet::LargeVector<std::uint8_t> nulls;  // rows x width
    // Rows by value, per integer column, built on first use: the (value, row) pairs of the rows
    // that are not null, sorted.
    struct ValueIndex {
        jet::LargeVector<std::int64_t> values;
        jet::LargeVector<std::uint32_t> rows;
    };
    std::vector<std::optional<ValueIndex>> byValue;
    // Rows by row id, for a cache whose row ids are not ascending (a scan gives them ascending, as
    // it walks pages and slots in order), extended on demand up to `rowidsMapped`.
    std::optional<bool> rowidsAscending;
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
        rowidsAscending.reset();
        byRowid.clear();
        rowidsMapped = 0;
    }
    // What a cache of `rows` rows of `width` integer columns takes, with the index of one column by value.
    static constexpr std::size_t bytesFor(std::size_t rows, std::size_t width) {
        return rows * (sizeof(std::int64_t) + width * (sizeof(std::int64_t) + 1) + sizeof(std::int64_t) +
                       sizeof(std::uint32_t));
    }
    bool withinBudget(std::size_t rows) const { return bytesFor(rows, width) <= jet::budget::RowCacheBytes; }
    // Empties the cache and gives its memory back.
    void release() {
        const std::size_t integerColumns = width;
        *this = RowCache();
        reset(integerColumns);
    }
    void reserve(std::size_t rows) {
        rowids.reserve(rows);
        values.reserve(rows * width);
        nulls.reserve(rows * width);
    }
    std::size_t rowCount() const { return rowids.size(); }
    std::optional<std::uint32_t> findRowid(std::int64_t rowid) {
        if (!rowidsAscending || (*rowidsAscending && rowidsMapped != rowids.size())) {
            rowidsAscending = std::adjacent_find(rowids.begin(), rowids.end(), std::greater_equal<>()) == rowids.end();
            rowidsMapped = *rowidsAscending ? rowids.size() : 0;
        }
        if (*rowidsAscending) {
            const auto found = std::lower_bound(rowids.begin(), rowids.end(), rowid);
            if (found == rowids.end() || *found != rowid) {
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(found - rowids.begin());
        }
        for (; rowidsMapped < rowids.size(); ++rowidsMapped) {
            byRowid.emplace(rowids[rowidsMapped], static_cast<std::uint32_t>(rowidsMapped));
        }
        const auto found = byRowid.find(rowid);
        if (found == byRowid.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    // The rows whose column `slot` holds `value`, in storage order; valid until the cache changes.
    std::span<const std::uint32_t> rowsWith(std::size_t slot, std::int64_t value) {
        const ValueIndex& index = valueIndex(slot);
        const auto [first, last] = std::equal_range(index.values.begin(), index.values.end(), value);
        return std::span<const std::uint32_t>(index.rows)
            .subspan(static_cast<std::size_t>(first - index.values.begin()), static_cast<std::size_t>(last - first));
    }
    // The rows by their value in column `slot`, built on first use; valid until the cache changes.
    const ValueIndex& valueIndex(std::size_t slot) {
        auto& index = byValue[slot];
        if (!index) {
            index.emplace();
            index->values.reserve(rowCount());
            index->rows.reserve(rowCount());
            for (std::uint32_t row = 0; row < rowCount(); ++row) {
                if (!nulls[row * width + slot]) {
                    index->values.push_back(values[row * width + slot]);
                    index->rows.push_back(row);
                }
            }
            // A key column usually comes ascending in storage order (rows appended as their IDs
            // grow): then the rows are in order already.
            if (!std::is_sorted(index->values.begin(), index->values.end())) {
                jet::LargeVector<std::pair<std::int64_t, std::uint32_t>> pairs;
                pairs.reserve(index->values.size());
                for (std::size_t i = 0; i < index->values.size(); ++i) {
                    pairs.emplace_back(index->values[i], index->rows[i]);
                }
                std::sort(pairs.begin(), pairs.end());
                for (std::size_t i = 0; i < pairs.size(); ++i) {
                    index->values[i] = pairs[i].first;
                    index->rows[i] = pairs[i].second;
                }
            }
        }
        return *index;
    }
};

} // namespace varzelun::database
