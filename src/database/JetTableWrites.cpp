// The writes of the SQLite module "jet" (JetTableModule.h): SQL's UPDATE of the writable column
// (xUpdate), and the many updates at once of writeByKeys() and the answer's writeByKey().
#include "JetTableModule.h"

#include "JetTable.h"
#include "RowCache.h"

#include "deck/Quoted.h"
#include "jet/Ascii.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varzelun::database::jettable {

namespace {

std::string cannotChange(const JetTableModule& module, const jet::Table& table, std::string_view what) {
    const WritableColumn& writable = module.writable();
    const std::string allowed = writable.table.empty() ? "no table can be written"
                                                       : "only column '" + writable.column + "' of table '" +
                                                             writable.table + "' can be written";
    return table.fileName + ": " + std::string(what) + " of table '" + table.name + "' cannot be changed; " + allowed;
}

// The positions [0, count) of `values` in the order of their keys, equal keys in their order. A key
// and its position are packed into one number when they fit, and those numbers sorted a byte at a
// time (few passes, none at random); otherwise pairs are compared.
jet::LargeVector<std::uint32_t> positionsByKey(std::span<const KeyedValue> values, std::size_t count) {
    jet::LargeVector<std::uint32_t> order(count);
    if (count == 0) {
        return order;
    }
    const auto [low, high] =
        std::minmax_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                            [](const KeyedValue& a, const KeyedValue& b) { return a.key < b.key; });
    const auto range = static_cast<std::uint64_t>(high->key) - static_cast<std::uint64_t>(low->key);
    const auto positionBits = static_cast<int>(std::bit_width(count - 1));
    const auto keyBits = static_cast<int>(std::bit_width(range));
    if (positionBits + keyBits > 64) {
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return values[a].key < values[b].key; });
        return order;
    }
    jet::LargeVector<std::uint64_t> packed(count);
    jet::LargeVector<std::uint64_t> other(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::uint64_t>(values[i].key) - static_cast<std::uint64_t>(low->key);
        packed[i] = (positionBits == 0 ? 0 : offset << positionBits) | i;
    }
    for (int shift = 0; shift < positionBits + keyBits; shift += 8) {
        std::array<std::size_t, 257> starts{};
        for (const std::uint64_t number : packed) {
            ++starts[((number >> shift) & 0xFF) + 1];
        }
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        for (const std::uint64_t number : packed) {
            other[starts[(number >> shift) & 0xFF]++] = number;
        }
        packed.swap(other);
    }
    const std::uint64_t positionMask = positionBits == 0 ? 0 : (std::uint64_t{1} << positionBits) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = static_cast<std::uint32_t>(packed[i] & positionMask);
    }
    return order;
}

} // namespace

int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64*) {
    auto& table = *static_cast<JetTable*>(base);
    const jet::Table& definition = *table.table;
    try {
        // 1. Only an UPDATE of existing rows that keeps their row ids.
        if (argc == 1) {
            throw Error(cannotChange(*table.module, definition, "rows"));
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            throw Error(cannotChange(*table.module, definition, "rows"));
        }
        const std::int64_t rowid = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != rowid) {
            throw Error(cannotChange(*table.module, definition, "the row id"));
        }
        // 2. Only the writable column may carry a new value.
        for (std::size_t column = 0; column < definition.columns.size(); ++column) {
            sqlite3_value* value = argv[2 + column];
            if (!sqlite3_value_nochange(value) && column != table.writableColumn) {
                throw Error(
                    cannotChange(*table.module, definition, "column '" + definition.columns[column].name + "'"));
            }
        }
        if (!table.writableColumn || sqlite3_value_nochange(argv[2 + *table.writableColumn])) {
            return SQLITE_OK;
        }
        // 3. The new value: an integer within the column's range, or null.
        const std::size_t column = *table.writableColumn;
        const jet::Column& target = definition.columns[column];
        sqlite3_value* value = argv[2 + column];
        std::optional<std::int64_t> newValue;
        if (sqlite3_value_type(value) != SQLITE_NULL) {
            if (sqlite3_value_type(value) != SQLITE_INTEGER) {
                const auto* text = sqlite3_value_text(value);
                throw Error(definition.fileName + ": '" + (text ? reinterpret_cast<const char*>(text) : "") +
                            "' is not an integer; column '" + target.name + "' of table '" + definition.name +
                            "' holds integers");
            }
            newValue = sqlite3_value_int64(value);
            // The engine refuses a column of another type with its own message.
            if (const auto range = jet::integerRange(target.type);
                range && (*newValue < range->low || *newValue > range->high)) {
                throw Error(definition.fileName + ": " + std::to_string(*newValue) + " is out of range for column '" +
                            target.name + "' of table '" + definition.name + "' (" + std::to_string(range->low) +
                            " to " + std::to_string(range->high) + ")");
            }
        }
        // 4. The row: its location from the row id, its key from the rows read for this statement,
        //    or, for a table larger than the cache's budget, which keeps none, from the row itself.
        const auto keySlot = table.keyColumn ? table.slotOf[*table.keyColumn] : -1;
        if (keySlot < 0) {
            throw Error(definition.fileName + ": table '" + definition.name +
                        "' has no integer key column, so its rows cannot be updated");
        }
        const auto movedAway = [&] {
            return Error(definition.fileName + ": a row of table '" + definition.name +
                         "' is no longer where it was read; another program changed the file");
        };
        RowCache& cache = table.cache;
        const std::size_t slot = static_cast<std::size_t>(table.slotOf[column]);
        const auto row = cache.findRowid(rowid);
        jet::Value key;
        std::optional<std::int64_t> cached;
        if (row) {
            const std::size_t keyCell = *row * cache.width + static_cast<std::size_t>(keySlot);
            key = cache.nulls[keyCell] ? jet::Value::null() : jet::Value::ofInteger(cache.values[keyCell]);
            const std::size_t cell = *row * cache.width + slot;
            cached = cache.nulls[cell] ? std::nullopt : std::optional<std::int64_t>(cache.values[cell]);
        } else if (!cache.complete && table.cacheFiller == nullptr) {
            const jet::Database& engine = table.module->engine();
            const auto keyNow = engine.valueAt(definition, locationOf(rowid), *table.keyColumn);
            const auto valueNow = engine.valueAt(definition, locationOf(rowid), column);
            if (!keyNow || !valueNow) {
                throw movedAway();
            }
            key = *keyNow;
            cached = valueNow->isNull() ? std::nullopt : std::optional<std::int64_t>(valueNow->integer);
        } else {
            throw movedAway();
        }

        // 5. Write. The engine checks the key and the value read for it at the location before it
        //    writes.
        jet::Database::IntegerChange change{locationOf(rowid), key, cached, newValue};
        try {
            table.module->engine().setIntegers(definition, *table.keyColumn, column, std::span(&change, 1));
        } catch (...) {
            cache.complete = false; // read the file again before trusting the cache
            throw;
        }

        // 6. Keep the cache current with what was written.
        if (row) {
            const std::size_t cell = *row * cache.width + slot;
            cache.values[cell] = newValue.value_or(0);
            cache.nulls[cell] = newValue ? 0 : 1;
            cache.byValue[slot].reset();
            if (cache.stamp.known) {
                cache.stamp = stampOf(table.module->path());
            }
        }
        return SQLITE_OK;
    } catch (...) {
        return fail(base, *table.module);
    }
}

} // namespace varzelun::database::jettable

namespace varzelun::database {

using jettable::JetTable;

void* JetTableModule::writableTable() {
    if (m_writable.table.empty()) {
        throw Error(m_path + ": no table can be written");
    }
    // The table as SQL sees it, opened by a statement that reads nothing when none has opened it yet.
    auto* table = static_cast<JetTable*>(findOpenTable(m_writable.table));
    if (table == nullptr) {
        const std::string statement = "SELECT 0 FROM " + deck::doubleQuoted(m_writable.table) + " WHERE 0";
        if (sqlite3_exec(m_db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            if (auto error = takeError()) {
                std::rethrow_exception(error);
            }
            throw Error(sqlite3_errmsg(m_db));
        }
        table = static_cast<JetTable*>(findOpenTable(m_writable.table));
    }
    const jet::Table& definition = *table->table;
    if (!table->writableColumn) {
        throw Error(definition.fileName + ": table '" + definition.name + "' has no column '" + m_writable.column +
                    "'");
    }
    const auto keySlot = table->keyColumn ? table->slotOf[*table->keyColumn] : -1;
    if (keySlot < 0) {
        throw Error(definition.fileName + ": table '" + definition.name +
                    "' has no integer key column, so its rows cannot be updated");
    }
    const std::size_t column = *table->writableColumn;
    const int slot = table->slotOf[column];
    if (slot < 0) {
        throw Error(definition.fileName + ": column '" + definition.columns[column].name + "' of table '" +
                    definition.name + "' does not hold integers");
    }
    return table;
}

std::size_t JetTableModule::writeByKeys(std::span<const KeyedValue> values, std::size_t* written) {
    // A cache larger than its budget was filled for this batch only.
    const auto releaseLarge = [this] {
        if (auto* table = static_cast<JetTable*>(findOpenTable(m_writable.table));
            table != nullptr && !table->cache.withinBudget(table->cache.rowCount())) {
            table->cache.release();
        }
    };
    try {
        const std::size_t missing = writeByKeysCached(values, written);
        releaseLarge();
        return missing;
    } catch (...) {
        releaseLarge();
        throw;
    }
}

std::size_t JetTableModule::writeByKeysCached(std::span<const KeyedValue> values, std::size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    auto* table = static_cast<JetTable*>(writableTable());
    const jet::Table& definition = *table->table;
    const auto keySlot = table->slotOf[*table->keyColumn];
    const std::size_t column = *table->writableColumn;
    const int slot = table->slotOf[column];

    // The rows as the file holds them now: the cache of the last scan, or a scan made for this.
    RowCache& cache = table->cache;
    if (!(cache.complete && cache.stamp.known && cache.stamp == stampOf(m_path))) {
        if (table->cacheFiller != nullptr || table->lookupsOpen > 0) {
            throw Error(definition.fileName + ": table '" + definition.name + "' is being read; try again");
        }
        jettable::JetCursor scan;
        scan.pVtab = table;
        jettable::startScan(scan, false, false); // the batch needs it whatever its size
        while (!scan.atEnd) {
            jettable::advanceScan(scan);
        }
        jettable::reset(scan);
    }

    // The changes up to the first key that no row holds, each checked against the key and the value
    // the cache holds when it is written.
    jet::LargeVector<jet::Database::IntegerKeyChange> changes;
    jet::LargeVector<std::uint32_t> cachedRows; // each change's row in the cache
    std::size_t missing = values.size();
    // A value out of the column's range stops the writes there as a failing check does: the ones
    // before it are written, and the caller learns how many.
    std::size_t inRange = values.size();
    if (const auto range = jet::integerRange(definition.columns[column].type)) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].value && (*values[i].value < range->low || *values[i].value > range->high)) {
                inRange = i;
                break;
            }
        }
    }
    // The rows of each key, found in the order of the keys alongside the cache's index of the key
    // column: the cache is read from start to end (rows of ascending keys usually lie in storage
    // order), not at random, and each change is put in its place in the callers' order.
    const RowCache::ValueIndex& byKey = cache.valueIndex(static_cast<std::size_t>(keySlot));
    const jet::LargeVector<std::uint32_t> order = jettable::positionsByKey(values, inRange);
    jet::LargeVector<std::uint32_t> firstRow(order.size()); // in key order: the key's first place in byKey
    jet::LargeVector<std::uint32_t> placeOf(order.size());  // by position: its rows' count, then their place
    std::size_t at = 0;
    // The values are read in the order of their keys, not their own: each is asked for ahead.
    constexpr std::size_t Ahead = 64;
    const auto fetchAhead = [&](std::size_t k) {
        if (k + Ahead < order.size()) {
            __builtin_prefetch(&values[order[k + Ahead]]);
            __builtin_prefetch(&placeOf[order[k + Ahead]]);
        }
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        fetchAhead(k);
        const std::int64_t key = values[order[k]].key;
        while (at < byKey.values.size() && byKey.values[at] < key) {
            ++at;
        }
        std::size_t end = at;
        while (end < byKey.values.size() && byKey.values[end] == key) {
            ++end;
        }
        firstRow[k] = static_cast<std::uint32_t>(at);
        placeOf[order[k]] = static_cast<std::uint32_t>(end - at);
    }
    // Up to the first key that no row holds; the counts become places.
    std::size_t total = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (placeOf[i] == 0) {
            missing = i;
            break;
        }
        const std::size_t rows = placeOf[i];
        placeOf[i] = static_cast<std::uint32_t>(total);
        total += rows;
    }
    const std::size_t listed = std::min(missing, order.size());
    changes.resize(total);
    cachedRows.resize(total);
    for (std::size_t k = 0; k < order.size(); ++k) {
        fetchAhead(k);
        const std::uint32_t i = order[k];
        if (i >= listed) {
            continue;
        }
        const std::size_t first = placeOf[i];
        const std::size_t rows = (i + 1 < listed ? placeOf[i + 1] : total) - first;
        // A key listed again: its rows hold by then the value of its place before (the changes are
        // made in their order), as one UPDATE after another would leave them.
        const bool again = k > 0 && values[order[k - 1]].key == values[i].key;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint32_t row = byKey.rows[firstRow[k] + r];
            const std::size_t cell = row * cache.width + static_cast<std::size_t>(slot);
            const std::optional<std::int64_t> cached =
                again ? values[order[k - 1]].value
                      : (cache.nulls[cell] ? std::nullopt : std::optional<std::int64_t>(cache.values[cell]));
            changes[first + r] = {locationOf(cache.rowids[row]), values[i].key, cached, values[i].value};
            cachedRows[first + r] = row;
        }
    }
    try {
        m_engine.setIntegers(definition, *table->keyColumn, column, changes);
    } catch (...) {
        cache.complete = false; // some of the changes were written, some not
        throw;
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::size_t cell = cachedRows[i] * cache.width + static_cast<std::size_t>(slot);
        cache.values[cell] = changes[i].value.value_or(0);
        cache.nulls[cell] = changes[i].value ? 0 : 1;
    }
    cache.byValue[static_cast<std::size_t>(slot)].reset();
    if (cache.stamp.known) {
        cache.stamp = stampOf(m_path);
    }
    if (inRange < values.size() && missing == values.size()) {
        if (written != nullptr) {
            *written = inRange;
        }
        // The engine's own message for the value.
        const jet::Database::IntegerChange outOfRange{{}, jet::Value::null(), std::nullopt, values[inRange].value};
        m_engine.setIntegers(definition, *table->keyColumn, column, std::span(&outOfRange, 1));
    }
    if (written != nullptr) {
        *written = missing;
    }
    return missing;
}

bool JetTableModule::writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent) {
    auto* table = static_cast<JetTable*>(writableTable());
    const jet::Table& definition = *table->table;
    const auto keySlot = static_cast<std::size_t>(table->slotOf[*table->keyColumn]);
    const std::size_t column = *table->writableColumn;
    const auto slot = static_cast<std::size_t>(table->slotOf[column]);

    // 1. Where the cache saw the rows: hints only, since the engine finds each row again in the file.
    RowCache& cache = table->cache;
    std::vector<std::uint32_t> cached;
    std::vector<jet::RowLocation> hints;
    if (cache.complete) {
        const auto rows = cache.rowsWith(keySlot, key);
        cached.assign(rows.begin(), rows.end());
        for (const std::uint32_t row : cached) {
            hints.push_back(locationOf(cache.rowids[row]));
        }
    }
    // 2. Write. The cache still stands for the file afterwards only if nobody else wrote to it since
    //    it was filled: same stamp before the write, and the rows written where and as it saw them.
    const bool cacheCurrent = cache.complete && cache.stamp.known && cache.stamp == stampOf(m_path);
    std::vector<jet::Database::KeyedWrite> written;
    try {
        written = m_engine.updateIntegerByKey(definition, hints, *table->keyColumn, jet::Value::ofInteger(key), column,
                                              value, addToCurrent);
    } catch (...) {
        cache.complete = false; // read the file again before trusting the cache
        throw;
    }
    if (written.empty()) {
        return false;
    }
    // 3. Keep the cache current with what was written, or have it read again.
    bool keep = cacheCurrent && written.size() == cached.size();
    for (std::size_t i = 0; keep && i < written.size(); ++i) {
        const std::size_t cell = cached[i] * cache.width + slot;
        const std::optional<std::int64_t>& previous = written[i].previous;
        keep = written[i].where == hints[i] &&
               (cache.nulls[cell] ? !previous.has_value() : previous == cache.values[cell]);
    }
    if (!keep) {
        cache.complete = false;
        return true;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t cell = cached[i] * cache.width + slot;
        cache.values[cell] = written[i].value;
        cache.nulls[cell] = 0;
    }
    cache.byValue[slot].reset();
    cache.stamp = stampOf(m_path);
    return true;
}

} // namespace varzelun::database
