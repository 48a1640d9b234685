/*
 * Collects the raw key bytes that the entries of a table's indexes hold, so that tests can set
 * them against keys computed from the rows. The overload for a path loads the whole file and hands
 * its bytes to the other one. That one opens them as a read-only database in memory, finds the
 * table by its definition page and walks each real index once.
 */
#include "IndexPages.h"

#include "jet/File.h"
#include "jet/IndexCursor.h"

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace varzelun::jet::testing {

std::vector<IndexEntries> readIndexes(const std::vector<std::uint8_t>& file, std::uint32_t tdefPage) {
    const auto database =
        Database::open(std::make_unique<MemoryFile>(file, false, "index pages"), "index pages", OpenMode::ReadOnly);
    const Table* table = nullptr;
    for (const std::string& name : database->tableNames()) {
        if (database->table(name).tdefPage == tdefPage) {
            table = &database->table(name);
        }
    }
    if (table == nullptr) {
        throw std::runtime_error("no table has its definition at page " + std::to_string(tdefPage));
    }
    // Logical indexes may share a real index: each real index once, in definition order.
    std::vector<IndexEntries> result;
    std::set<std::uint32_t> seen;
    for (const Index& index : table->indexes) {
        if (!seen.insert(index.realIndex).second) {
            continue;
        }
        IndexEntries entries;
        entries.columnNumbers = index.columnNumbers;
        entries.ascending = index.ascending;
        // The index's columns drive the outer loop so that the types come out in index order,
        // whatever order the table lists its columns in.
        for (const std::uint16_t number : index.columnNumbers) {
            for (const Column& column : table->columns) {
                if (column.number == number) {
                    entries.types.push_back(column.type);
                }
            }
        }
        entries.flags = index.flags;
        entries.rootPage = index.rootPage;
        for (auto cursor = database->walkIndex(*table, index); cursor.next();) {
            const RowLocation where = cursor.location();
            // A second entry for the same row overwrites its key in the map but still raises the
            // count, which is how a duplicate shows.
            entries.keys[{where.page, where.slot}] = std::string(cursor.key().begin(), cursor.key().end());
            ++entries.entryCount;
        }
        result.push_back(std::move(entries));
    }
    return result;
}

std::vector<IndexEntries> readIndexes(const std::string& path, std::uint32_t tdefPage) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return readIndexes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), tdefPage);
}

} // namespace varzelun::jet::testing
