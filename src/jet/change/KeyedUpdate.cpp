// Database::updateIntegerByKey: one integer column of the rows that hold a key, set or raised within
// one change, so that the value a raise starts from is the one in the file at the moment of the write.
//
// The steps, all inside one Change (nothing reaches the file before step 5):
//  1. the column is a Byte, Integer or Long and no auto-number;
//  2. the rows: each hint that still holds the key (a row that moved is found through a unique index
//     on the key's column, as Change::expect finds it); when none does and the table has no such
//     index, every row of a scan that holds the key. None: the change is dropped;
//  3. the values the rows hold now, read through the change;
//  4. the new values, each checked against the type's range before any row changes;
//  5. the rows updated (their index entries with them) and the change committed.
// When another copy of the file was put at the database's path while step 5 waited for other
// programs' readers, nothing was written: the steps are taken once more, and begin() then goes on
// with the file now at the path, where the rows are found by their key again.
#include "DatabaseImpl.h"
#include "IndexLookup.h"
#include "Pager.h"

#include "jet/Database.h"

#include <algorithm>
#include <limits>

namespace varzelun::jet {

std::vector<Database::KeyedWrite> Database::updateIntegerByKey(const Table& table, std::span<const RowLocation> hints,
                                                               std::size_t keyColumn, const Value& key,
                                                               std::size_t column, std::int64_t value,
                                                               bool addToCurrent) {
    const std::string& name = m_impl->name;
    if (column >= table.columns.size() || keyColumn >= table.columns.size()) {
        throw Error(name + ": table '" + table.name + "' has no such column");
    }
    // 1. The column.
    const Column& target = table.columns[column];
    const auto columnText = [&] { return "column '" + target.name + "' of table '" + table.name + "'"; };
    const auto range = integerRange(target.type);
    if (!range) {
        throw Error(name + ": " + columnText() + " is " + std::string(typeName(target.type)) +
                    "; only Byte, Integer and Long columns take a number this way");
    }
    if (target.autoNumber) {
        throw Error(name + ": " + columnText() + " is an auto-number; it cannot be changed");
    }

    for (int attempt = 1;; ++attempt) {
        try {
            return writeByKey(table, hints, keyColumn, key, column, value, addToCurrent);
        } catch (const PathChangedError& changed) {
            if (attempt > 1 || changed.state() != File::PathState::Replaced) {
                throw;
            }
        }
    }
}

std::vector<Database::KeyedWrite> Database::writeByKey(const Table& table, std::span<const RowLocation> hints,
                                                       std::size_t keyColumn, const Value& key, std::size_t column,
                                                       std::int64_t value, bool addToCurrent) {
    const std::string& name = m_impl->name;
    const Column& target = table.columns[column];
    const auto columnText = [&] { return "column '" + target.name + "' of table '" + table.name + "'"; };
    const auto range = integerRange(target.type);
    Change change = begin();
    // 2. The rows that hold the key now. A location with no row stands in for no hint, so that the
    //    unique index is still asked.
    std::vector<RowLocation> rows;
    const auto add = [&](RowLocation where) {
        if (std::find(rows.begin(), rows.end(), where) == rows.end()) {
            rows.push_back(where);
        }
    };
    const RowLocation none{};
    for (const RowLocation hint : hints.empty() ? std::span<const RowLocation>(&none, 1) : hints) {
        if (const std::optional<RowLocation> found = change.find(table, hint, keyColumn, key)) {
            add(*found);
        }
    }
    if (rows.empty() && uniqueIndexOn(table, keyColumn) == nullptr) {
        for (auto cursor = scan(table); cursor.next();) {
            if (cursor.value(keyColumn) == key) {
                add(cursor.location());
            }
        }
    }
    if (rows.empty()) {
        return {}; // the change is dropped unwritten
    }

    // 3.-4. What each row holds and gets.
    std::vector<KeyedWrite> writes;
    writes.reserve(rows.size());
    for (const RowLocation where : rows) {
        const Value now = change.read(table, where, column);
        KeyedWrite write{where, now.isNull() ? std::nullopt : std::optional<std::int64_t>(now.integer), 0};
        const std::int64_t base = addToCurrent ? write.previous.value_or(0) : 0;
        // Both lie far inside 64 bits for any value a caller sends; the check keeps the sum defined.
        if ((value > 0 && base > std::numeric_limits<std::int64_t>::max() - value) ||
            (value < 0 && base < std::numeric_limits<std::int64_t>::min() - value)) {
            throw Error(name + ": " + std::to_string(base) + " + " + std::to_string(value) + " is out of range for " +
                        columnText());
        }
        write.value = base + value;
        if (write.value < range->low || write.value > range->high) {
            throw Error(name + ": " + std::to_string(write.value) + " is out of range for " + columnText() + " (" +
                        std::string(typeName(target.type)) + ": " + std::to_string(range->low) + " to " +
                        std::to_string(range->high) + ")");
        }
        writes.push_back(write);
    }

    // 5. Written together.
    for (const KeyedWrite& write : writes) {
        change.update(table, write.where, column, Value::ofInteger(write.value));
    }
    change.commit();
    return writes;
}

} // namespace varzelun::jet
