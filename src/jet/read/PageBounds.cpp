// Database::pageNamedPastEnd: every page that the file's structures name, held against the file's
// end. Reads pass over such pages (readUsageMap leaves them out); a change must not begin on such a
// file, since the next page it appends would be one a structure takes as its own already.
#include "DatabaseImpl.h"
#include "Locks.h"

#include <algorithm>
#include <utility>

namespace varzelun::jet {

namespace {

std::string roleText(NamedPage::Role role, const std::string& map) {
    switch (role) {
    case NamedPage::Role::MapRow:
        return "the page of " + map;
    case NamedPage::Role::BitmapPage:
        return "a bitmap page of " + map;
    case NamedPage::Role::Listed:
        break;
    }
    return "in " + map;
}

class BoundsWalk {
public:
    explicit BoundsWalk(const Database::Impl& db) : m_db(db), m_pages(db.pageCount()) {}

    std::optional<std::string> globalMap() const {
        namespace um = format::usageMap;
        if (const auto past =
                usageMapPastEnd(m_db, format::rowPointer(um::GlobalMapPage, um::GlobalMapRow), m_pages, false)) {
            return named("the global usage map (page 1)", past->page, "one of its bitmap pages");
        }
        return std::nullopt;
    }

    // The pages of table `name`'s definition, first the chain of its TDEF pages, then what the
    // definition names.
    std::optional<std::string> table(const std::string& name, std::uint32_t tdefPage) const {
        const std::string who = "table '" + name + "'";
        Page page;
        std::uint32_t number = tdefPage;
        // Loops and other faults of the chain are left to the definition's reader.
        for (std::size_t walked = 0; number != 0 && walked < format::tdef::MaxPages; ++walked) {
            if (number >= m_pages) {
                return named(who, number, "a page of its definition");
            }
            m_db.readPage(number, page);
            if (page[format::page::Type] != format::page::TypeTdef) {
                break;
            }
            number = format::u32(page.data() + format::tdef::NextPage);
        }
        // A definition or map that cannot be read is passed over: its table can be neither read nor
        // changed, and reads and changes of the other tables go on as before.
        std::optional<Table> readable;
        try {
            readable.emplace(readTableDefinition(m_db, tdefPage, name));
        } catch (const BadFileError&) {
            return std::nullopt;
        }
        const Table& definition = *readable;
        const auto map = [&](std::uint32_t pointer, const std::string& what) -> std::optional<std::string> {
            if (pointer == 0) {
                return std::nullopt; // none
            }
            try {
                if (const auto past = usageMapPastEnd(m_db, pointer, m_pages, true)) {
                    return named(who, past->page, roleText(past->role, what));
                }
            } catch (const BadFileError&) {
            }
            return std::nullopt;
        };
        std::optional<std::string> found = map(definition.ownedPagesMap, "the map of its pages");
        if (!found) {
            found = map(definition.freeSpaceMap, "the map of its pages with free room");
        }
        for (const Column& column : definition.columns) {
            if (!found) {
                found = map(column.longValuePagesMap, "the map of the long values of column '" + column.name + "'");
            }
            if (!found) {
                found = map(column.longValueFreeSpaceMap,
                            "the map of the long values of column '" + column.name + "' with free room");
            }
        }
        for (const Index& index : definition.indexes) {
            if (!found && index.rootPage >= m_pages) {
                found = named(who, index.rootPage, "the root of index '" + index.name + "'");
            }
            if (!found) {
                found = map(index.usageMap, "the map of index '" + index.name + "'");
            }
        }
        return found;
    }

private:
    std::string named(const std::string& who, std::uint32_t page, const std::string& what) const {
        return who + " names page " + std::to_string(page) + " (" + what + "), past the end of the file (" +
               std::to_string(m_pages) + " pages)";
    }

    const Database::Impl& m_db;
    std::uint32_t m_pages;
};

} // namespace

std::optional<std::string> Database::pageNamedPastEnd() const {
    const Impl& db = *m_impl;
    const ReadHold hold(*db.locks);
    const BoundsWalk walk(db);
    if (auto found = walk.globalMap()) {
        return found;
    }
    // Every table of the catalog, system tables too: a page appended to the file must be no one's.
    std::vector<std::pair<std::string, std::uint32_t>> tables = {{"MSysObjects", format::catalog::TdefPage}};
    const Table objects = readTableDefinition(db, format::catalog::TdefPage, "MSysObjects");
    const auto id = objects.findColumn("Id");
    const auto name = objects.findColumn("Name");
    const auto type = objects.findColumn("Type");
    if (!id || !name || !type) {
        db.bad("the catalog lacks one of its columns Id, Name and Type");
    }
    for (auto cursor = scan(objects); cursor.next();) {
        const Value typeValue = cursor.value(*type);
        const Value idValue = cursor.value(*id);
        if (typeValue.kind != Value::Kind::Integer || typeValue.integer != format::catalog::TypeTable ||
            idValue.kind != Value::Kind::Integer) {
            continue;
        }
        const auto page = static_cast<std::uint32_t>(idValue.integer) & format::catalog::IdMask;
        if (std::none_of(tables.begin(), tables.end(), [page](const auto& known) { return known.second == page; })) {
            tables.emplace_back(cursor.value(*name).text, page);
        }
    }
    for (const auto& [tableName, tdefPage] : tables) {
        if (auto found = walk.table(tableName, tdefPage)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace varzelun::jet
