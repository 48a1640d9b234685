// The integrity check (jet/Integrity.h): pages against the end of the file, then each table's
// indexes against its rows and its long values, in one read transaction.
#include "jet/Integrity.h"

#include "Format.h"
#include "jet/IndexCursor.h"
#include "jet/IndexKey.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace varzelun::jet {

namespace {

class Checker {
public:
    Checker(const Database& database, IntegrityReport& report) : m_db(database), m_report(report) {}

    void pages() {
        try {
            if (const auto named = m_db.pageNamedPastEnd()) {
                m_report.pages.push_back("The card database is damaged: " + *named + ". No change can be made to it.");
            }
        } catch (const InternalError&) {
            throw;
        } catch (const Error& error) {
            m_report.pages.push_back(std::string("The pages the card database's structures name cannot be checked: ") +
                                     error.what());
        }
    }

    // A table that cannot be read (its definition, the catalog) ends the walk over the tables there.
    void tables() {
        try {
            for (const std::string& name : m_db.tableNames()) {
                const Table& table = m_db.table(name);
                for (const Index& index : table.indexes) {
                    checkIndex(table, index);
                }
                checkLongValues(table);
            }
        } catch (const InternalError&) {
            throw;
        } catch (const Error& error) {
            m_report.stopped = error.what();
        }
    }

private:
    void finding(std::string text) { m_report.tables.push_back(std::move(text)); }

    // Walks `index` against the rows of `table`: each entry must name a row and hold that row's key,
    // and each row must have its entry (unless the index leaves out rows whose key is all null); in a
    // unique index no two rows may hold one key, keys with a null aside (the index writer lets those
    // repeat).
    void checkIndex(const Table& table, const Index& index) {
        const std::string name = "The index '" + index.name + "' of table " + table.name;
        try {
            std::vector<KeyColumn> keyColumns;
            std::vector<std::optional<std::size_t>> positions;
            for (std::size_t i = 0; i < index.columnNumbers.size(); ++i) {
                const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                                 [&](const Column& c) { return c.number == index.columnNumbers[i]; });
                positions.push_back(column == table.columns.end()
                                        ? std::nullopt
                                        : std::optional<std::size_t>(column - table.columns.begin()));
                keyColumns.push_back({column == table.columns.end() ? ColumnType::Long : column->type,
                                      static_cast<bool>(index.ascending[i])});
            }
            const bool unique = (index.flags & format::realIndex::UniqueFlag) != 0;
            const bool ignoresNulls = (index.flags & format::realIndex::IgnoreNullsFlag) != 0;
            std::map<std::pair<std::uint32_t, std::uint16_t>, std::vector<std::uint8_t>> entries;
            std::size_t strays = 0;
            // Entries of a unique index that hold the key of the entry before them: a repeat when
            // their row holds that key in every column, as the index writer refuses it.
            std::set<std::pair<std::uint32_t, std::uint16_t>> repeats;
            try {
                auto cursor = m_db.walkIndex(table, index);
                cursor.requireSoundTree();
                const std::vector<std::uint8_t>* previous = nullptr;
                while (cursor.next()) {
                    const auto [entry, added] =
                        entries.emplace(std::pair(cursor.location().page, cursor.location().slot), cursor.key());
                    if (!added) {
                        ++strays;
                        continue;
                    }
                    // The walk gives the entries in key order, so entries of one key follow each other.
                    // Keys of neighbours differ mostly in their last byte, which is compared first.
                    const std::vector<std::uint8_t>& key = entry->second;
                    if (unique && previous != nullptr && !key.empty() && previous->size() == key.size() &&
                        previous->back() == key.back() && *previous == key) {
                        repeats.insert(entry->first);
                    }
                    previous = &key;
                }
            } catch (const BadFileError& error) {
                // A tree that other Jet programs cannot walk, though the rows may be whole.
                finding(name + " is damaged: " + error.what());
                return;
            }
            std::size_t missing = 0;
            std::size_t wrong = 0;
            std::size_t repeatedKeys = 0;
            std::vector<Value> values; // the row's key columns, kept from row to row
            for (auto cursor = m_db.scan(table); cursor.next();) {
                values.clear();
                bool allNull = true;
                bool anyNull = false;
                for (const auto& position : positions) {
                    values.push_back(position ? cursor.value(*position) : Value::null());
                    allNull = allNull && values.back().isNull();
                    anyNull = anyNull || values.back().isNull();
                }
                const auto entry = entries.find({cursor.location().page, cursor.location().slot});
                if (entry == entries.end()) {
                    missing += allNull && ignoresNulls ? 0 : 1;
                    continue;
                }
                const std::string key = encodeIndexKey(keyColumns, values);
                if (!std::equal(
                        entry->second.begin(), entry->second.end(), key.begin(), key.end(),
                        [](std::uint8_t stored, char row) { return stored == static_cast<std::uint8_t>(row); })) {
                    ++wrong;
                } else if (!repeats.empty() && !anyNull && repeats.contains(entry->first)) {
                    ++repeatedKeys;
                }
                entries.erase(entry);
            }
            strays += entries.size();
            if (missing + wrong + strays > 0) {
                finding(name + " does not match its rows (" + std::to_string(missing) + " rows without an entry, " +
                        std::to_string(wrong) + " entries with another key than their row's, " +
                        std::to_string(strays) + " entries for no row).");
            }
            if (repeatedKeys > 0) {
                finding(name + " is unique, but " + std::to_string(repeatedKeys) +
                        " of its entries repeat the key of another.");
            }
        } catch (const InternalError&) {
            throw;
        } catch (const Error& error) {
            finding(name + " cannot be read: " + error.what());
        }
    }

    // Reads every Memo and OLE value of `table`, following each chain of LVAL rows to its end (the
    // decoder refuses a chain that loops, ends early or leaves its pages).
    void checkLongValues(const Table& table) {
        std::vector<std::size_t> columns;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].type == ColumnType::Memo || table.columns[i].type == ColumnType::Ole) {
                columns.push_back(i);
            }
        }
        if (columns.empty()) {
            return;
        }
        std::vector<std::size_t> unreadable(columns.size());
        std::vector<std::string> first(columns.size());
        try {
            for (auto cursor = m_db.scan(table); cursor.next();) {
                for (std::size_t k = 0; k < columns.size(); ++k) {
                    try {
                        static_cast<void>(cursor.value(columns[k]));
                    } catch (const InternalError&) {
                        throw;
                    } catch (const Error& error) {
                        if (unreadable[k]++ == 0) {
                            first[k] = error.what();
                        }
                    }
                }
            }
        } catch (const InternalError&) {
            throw;
        } catch (const Error& error) {
            finding("The long values of table " + table.name + " cannot be read: " + error.what());
        }
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (unreadable[k] > 0) {
                finding("Column " + table.columns[columns[k]].name + " of table " + table.name + " holds " +
                        std::to_string(unreadable[k]) + " long values that cannot be read: " + first[k]);
            }
        }
    }

    const Database& m_db;
    IntegrityReport& m_report;
};

} // namespace

std::vector<std::string> IntegrityReport::findings() const {
    std::vector<std::string> all = pages;
    all.insert(all.end(), tables.begin(), tables.end());
    if (stopped) {
        all.push_back(*stopped);
    }
    return all;
}

IntegrityReport checkIntegrity(const Database& database) {
    // The rows, each index against them and the long values of one state of the file: another
    // program's change between two passes would look like damage.
    const auto reading = database.readTransaction();
    IntegrityReport report;
    Checker checker(database, report);
    checker.pages();
    checker.tables();
    return report;
}

} // namespace varzelun::jet
