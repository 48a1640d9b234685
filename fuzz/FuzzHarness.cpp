// One fuzz input: open, scan everything, walk every index, try an update and a change of rows.
#include "FuzzHarness.h"

#include "jet/Database.h"
#include "jet/File.h"
#include "jet/IndexCursor.h"

#include <optional>
#include <vector>

namespace varzelun::fuzz {

void readEverything(const jet::Database& database) {
    for (const std::string& name : database.tableNames()) {
        const jet::Table& table = database.table(name);
        for (auto cursor = database.scan(table); cursor.next();) {
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                cursor.isNull(i);
                cursor.displayText(i);
                cursor.value(i);
            }
        }
        for (const jet::Index& index : table.indexes) {
            for (auto cursor = database.walkIndex(table, index); cursor.next();) {
                cursor.key();
            }
        }
    }
}

namespace {

// Sets the first Byte/Integer/Long column of each table's first row to itself plus one, keyed by
// the table's first column.
void updateFirstRows(jet::Database& database) {
    for (const std::string& name : database.tableNames()) {
        const jet::Table& table = database.table(name);
        auto cursor = database.scan(table);
        if (table.columns.empty() || !cursor.next()) {
            continue;
        }
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const jet::ColumnType type = table.columns[i].type;
            if (type == jet::ColumnType::Byte || type == jet::ColumnType::Integer || type == jet::ColumnType::Long) {
                const jet::Value current = cursor.value(i);
                try {
                    database.setInteger(table, cursor.location(), 0, cursor.value(0), i,
                                        current.isNull() ? 1 : current.integer + 1);
                } catch (const InternalError&) {
                    throw; // a bug of ours: a finding
                } catch (const Error&) {
                    // Refusals (index, range, auto-number) are expected; go on with the next table.
                }
                break;
            }
        }
    }
}

// Each in its own change, committed: every column of a table's first row set to a value of its
// kind, the first row deleted, a row of nulls added. Refusals (indexes, types, malformed pages) are
// expected; they abandon only their own change.
void changeRows(jet::Database& database) {
    const auto attempt = [&](const auto& write) {
        try {
            auto change = database.begin();
            write(change);
            change.commit();
        } catch (const InternalError&) {
            throw; // a bug of ours: a finding
        } catch (const Error&) {
        }
    };
    for (const std::string& name : database.tableNames()) {
        const jet::Table& table = database.table(name);
        std::optional<jet::RowLocation> first;
        try {
            auto cursor = database.scan(table);
            if (cursor.next()) {
                first = cursor.location();
            }
        } catch (const InternalError&) {
            throw; // a bug of ours: a finding
        } catch (const Error&) {
        }
        for (std::size_t i = 0; first && i < table.columns.size(); ++i) {
            const jet::ColumnType type = table.columns[i].type;
            const jet::Value value = type == jet::ColumnType::Text   ? jet::Value::ofText("zz")
                                     : type == jet::ColumnType::Memo ? jet::Value::ofText(std::string(5000, 'z'))
                                                                     : jet::Value::ofInteger(1);
            attempt([&](jet::Database::Change& change) { change.update(table, *first, i, value); });
        }
        if (first) {
            attempt([&](jet::Database::Change& change) { change.remove(table, *first); });
        }
        attempt([&](jet::Database::Change& change) {
            change.insert(table, std::vector<jet::Value>(table.columns.size()));
        });
    }
}

} // namespace

bool openAndScan(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const auto database = jet::Database::open(std::make_unique<jet::MemoryFile>(bytes, false, "fuzz.mdb"),
                                                  "fuzz.mdb", jet::OpenMode::ReadOnly);
        readEverything(*database);
    } catch (const BadFileError&) {
        return false; // rejected; any other exception escapes and is a finding
    }
    try {
        const auto database = jet::Database::open(std::make_unique<jet::MemoryFile>(bytes, true, "fuzz.mdb"),
                                                  "fuzz.mdb", jet::OpenMode::ReadWrite);
        updateFirstRows(*database);
        readEverything(*database);
        changeRows(*database);
        readEverything(*database);
    } catch (const BadFileError&) {
        // An update may expose a malformed part that the first pass did not read.
    }
    return true;
}

} // namespace varzelun::fuzz
