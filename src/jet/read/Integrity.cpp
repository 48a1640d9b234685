// The integrity check (jet/Integrity.h): pages against the end of the file, then each table's
// indexes against its rows and its long values, in one read transaction.
#include "jet/Integrity.h"

#include "Format.h"
#include "jet/IndexCursor.h"
#include "jet/IndexKey.h"

#include "jet/Budgets.h"
#include "jet/LargeAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace varzelun::jet {

namespace {

// The entries of one index walk, held flat, 24 bytes an entry: its row and its key, the key in place
// when it has at most InlineKey bytes (as nearly every card's has) and else its length, its first
// bytes and a 64-bit hash of the rest (two such keys that differ pass for one with a chance of
// 2^-64). groupByPage() then orders them by their rows (4 bytes more an entry), so that a scan of
// the rows finds each row's entry among the few of its page, next to the one before, whatever
// order the walk gave them in.
class IndexEntries {
public:
    explicit IndexEntries(std::uint32_t expected) { m_entries.reserve(std::min<std::size_t>(expected, MaxReserved)); }

    // The walk gives the entries in key order, so entries of one key follow each other: in a unique
    // index, an entry is marked a repeat when its key is that of the entry walked before it.
    void add(RowLocation location, const std::vector<std::uint8_t>& key, bool unique) {
        Entry entry;
        entry.page = location.page;
        entry.slot = location.slot;
        const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
        summarise(bytes, entry);
        entry.repeat = unique && !key.empty() && m_previous == bytes;
        m_previous.assign(bytes);
        m_entries.push_back(entry);
    }

    // Puts the entries in order of page, slot and walk (a counting sort by page, then the few
    // entries of each page by slot), so that of two entries naming one row the first walked is the
    // one take() gives.
    void groupByPage() {
        // Pages past the largest a file can have hold no row: their entries share one place at the end.
        std::uint32_t lastPage = 0;
        for (const Entry& entry : m_entries) {
            lastPage = std::max(lastPage, bucketOf(entry));
        }
        m_pageStart.assign(m_entries.empty() ? 1 : std::size_t{lastPage} + 2, 0);
        for (const Entry& entry : m_entries) {
            ++m_pageStart[std::size_t{bucketOf(entry)} + 1];
        }
        for (std::size_t page = 1; page < m_pageStart.size(); ++page) {
            m_pageStart[page] += m_pageStart[page - 1];
        }
        // order[k]: the entry that goes to place k.
        LargeVector<std::uint32_t> order(m_entries.size());
        {
            LargeVector<std::uint32_t> next(m_pageStart.begin(), m_pageStart.end() - 1);
            for (std::size_t i = 0; i < m_entries.size(); ++i) {
                order[next[bucketOf(m_entries[i])]++] = static_cast<std::uint32_t>(i);
            }
        }
        const auto bySlotAndWalk = [this](std::uint32_t a, std::uint32_t b) {
            return m_entries[a].slot != m_entries[b].slot ? m_entries[a].slot < m_entries[b].slot : a < b;
        };
        for (std::size_t page = 0; page + 1 < m_pageStart.size(); ++page) {
            std::sort(order.begin() + m_pageStart[page], order.begin() + m_pageStart[page + 1], bySlotAndWalk);
        }
        m_order.swap(order);
    }

    // Of the entries not taken before, the first that names the row at `location`, taken now and
    // compared with `key`, the row's key; Match::None when no entry names that row.
    enum class Match { None, SameKey, RepeatedKey, OtherKey };
    Match take(RowLocation location, std::string_view key) {
        if (location.page >= format::MaxFilePages || std::size_t{location.page} + 1 >= m_pageStart.size()) {
            return Match::None;
        }
        const auto last = m_order.begin() + m_pageStart[std::size_t{location.page} + 1];
        auto place = std::lower_bound(m_order.begin() + m_pageStart[location.page], last, location.slot,
                                      [this](std::uint32_t e, std::uint16_t slot) { return m_entries[e].slot < slot; });
        // The scan goes through a page's rows in order and then to the next page, so the entries at
        // the places after this one are the next ones it asks for.
        const std::size_t ahead = static_cast<std::size_t>(place - m_order.begin()) + PrefetchDistance;
        if (ahead < m_order.size()) {
            __builtin_prefetch(&m_entries[m_order[ahead]]);
        }
        for (; place != last && m_entries[*place].slot == location.slot; ++place) {
            Entry* const entry = &m_entries[*place];
            if (!entry->taken) {
                entry->taken = true;
                Entry row;
                summarise(key, row);
                if (row.length != entry->length || std::memcmp(row.key, entry->key, sizeof row.key) != 0) {
                    return Match::OtherKey;
                }
                return entry->repeat ? Match::RepeatedKey : Match::SameKey;
            }
        }
        return Match::None;
    }

    std::size_t untaken() const {
        return static_cast<std::size_t>(
            std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return !entry.taken; }));
    }

private:
    static constexpr std::size_t InlineKey = 14;
    static constexpr std::size_t PrefetchDistance = 16;
    static constexpr std::size_t MaxReserved = budget::ReservedRows;

    struct Entry {
        std::uint32_t page = 0;
        std::uint16_t slot = 0;
        bool repeat = false;
        bool taken = false;
        std::uint16_t length = 0; // a key is shorter than the index page that holds it
        // The key's bytes, zero after its end; of a longer key its first 6 bytes and the hash of the rest.
        char key[InlineKey] = {};
    };
    static_assert(sizeof(Entry) == 24);

    static std::uint32_t bucketOf(const Entry& entry) { return std::min(entry.page, format::MaxFilePages); }

    static void summarise(std::string_view key, Entry& entry) {
        entry.length = static_cast<std::uint16_t>(std::min<std::size_t>(key.size(), 0xffff));
        if (key.size() <= InlineKey) {
            std::memcpy(entry.key, key.data(), key.size());
            return;
        }
        constexpr std::size_t Prefix = InlineKey - sizeof(std::uint64_t);
        std::memcpy(entry.key, key.data(), Prefix);
        std::uint64_t hash = 0xcbf29ce484222325; // FNV-1a
        for (const char byte : key.substr(Prefix)) {
            hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001b3;
        }
        std::memcpy(entry.key + Prefix, &hash, sizeof hash);
    }

    LargeVector<Entry> m_entries;
    LargeVector<std::uint32_t> m_order;     // the entries by page, slot and walk
    LargeVector<std::uint32_t> m_pageStart; // of page p: m_order's places [m_pageStart[p], m_pageStart[p + 1])
    std::string m_previous;                 // the key of the entry added last
};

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
            IndexEntries entries(table.storedRowCount);
            try {
                auto cursor = m_db.walkIndex(table, index);
                cursor.requireSoundTree();
                while (cursor.next()) {
                    entries.add(cursor.location(), cursor.key(), unique);
                }
            } catch (const BadFileError& error) {
                // A tree that other Jet programs cannot walk, though the rows may be whole.
                finding(name + " is damaged: " + error.what());
                return;
            }
            entries.groupByPage();
            std::size_t missing = 0;
            std::size_t wrong = 0;
            std::size_t repeatedKeys = 0;
            std::string key; // the row's key, kept from row to row
            for (auto cursor = m_db.scan(table); cursor.next();) {
                key.clear();
                bool allNull = true;
                bool anyNull = false;
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    const Value value = positions[i] ? cursor.value(*positions[i]) : Value::null();
                    allNull = allNull && value.isNull();
                    anyNull = anyNull || value.isNull();
                    appendColumnKey(keyColumns[i].type, keyColumns[i].ascending, value, key);
                }
                switch (entries.take(cursor.location(), key)) {
                case IndexEntries::Match::None:
                    missing += allNull && ignoresNulls ? 0 : 1;
                    break;
                case IndexEntries::Match::OtherKey:
                    ++wrong;
                    break;
                case IndexEntries::Match::RepeatedKey:
                    repeatedKeys += anyNull ? 0 : 1;
                    break;
                case IndexEntries::Match::SameKey:
                    break;
                }
            }
            std::size_t strays = entries.untaken();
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
