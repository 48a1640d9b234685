// The rows of a whole table as a data set holds them when told to keep only some of its columns
// (DataSet::keepOnly): for each row, in the order of the snapshot they were taken from, the values of
// those integer columns and where the row lay, about 14 bytes a row for two columns. Every other
// column is read from the file when a row is shown: the row is found where it lay or, when another
// program moved it, by its key (through a unique index on the key's column, else by a scan), and a
// row that no longer holds its key anywhere is gone.
#pragma once

#include "SortedScan.h"
#include "SqlColumns.h"

#include "jet/Database.h"
#include "jet/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varzelun::database {

class KeptRows {
public:
    // No rows yet: `kept` are columns of `table` (indexes into its columns) whose kind is Integer,
    // the key's column first. `engine` and `table` must outlive it.
    KeptRows(const jet::Database& engine, const jet::Table& table, std::vector<std::size_t> kept);
    // The rows of `table` in the order of `terms` (SortedScan.h: by their keys, ties in storage
    // order), read in one scan that keeps no page: only the kept values, each row's place and, until
    // they are sorted, its sort keys. Every column of every row is checked on the way, as a snapshot
    // checks them. Throws the engine's errors.
    static KeptRows read(const jet::Database& engine, const jet::Table& table, std::vector<std::size_t> kept,
                         const std::vector<OrderTerm>& terms);

    void reserve(std::size_t rows);
    // Adds a row after the others: where it lies and its values of the kept columns, in their order.
    void add(jet::RowLocation where, std::span<const std::optional<std::int64_t>> values);

    std::size_t rowCount() const { return m_pages.size(); }
    std::size_t keptCount() const { return m_kept.size(); }
    bool isKept(std::size_t column) const { return m_slotOf[column] >= 0; }
    // The value of a kept column on `row`, as the snapshot held it; nullopt for null.
    std::optional<std::int64_t> integer(std::size_t row, std::size_t column) const;
    // The text of `column` on `row`, as TableSnapshot::appendText gives it: a kept column's as it
    // was kept, any other as the file holds it when the row is first asked for (nothing when the
    // row is gone). Throws as the engine's reads do.
    void appendText(std::size_t row, std::size_t column, std::string& out);
    // Whether `row` is no longer in the file (read as appendText reads it).
    bool gone(std::size_t row);
    // Forgets the row read last, so that the next question about it reads the file again.
    void forgetRead() { m_readRow = NotRead; }

private:
    static constexpr std::size_t NotRead = static_cast<std::size_t>(-1);
    // Reads the columns that are not kept of `row`, in one state of the file.
    void read(std::size_t row);
    // Where the row holding `key` in the key column is now, if one does.
    std::optional<jet::RowLocation> findByKey(std::int64_t key) const;

    const jet::Database& m_engine;
    const jet::Table& m_table;
    std::vector<ColumnKind> m_kinds; // by column of the table
    std::vector<std::size_t> m_kept;
    std::vector<int> m_slotOf; // column -> its place among the kept ones, or -1
    std::size_t m_keyColumn;
    jet::LargeVector<std::int32_t> m_values; // rows x kept: Boolean, Byte, Integer and Long all fit
    std::vector<bool> m_nulls;               // rows x kept
    jet::LargeVector<std::uint32_t> m_pages; // where each row lay
    jet::LargeVector<std::uint16_t> m_slots;
    // The row read last, and the texts of its columns that are not kept (by column).
    std::size_t m_readRow = NotRead;
    bool m_readGone = false;
    std::vector<std::string> m_texts;
};

} // namespace varzelun::database
