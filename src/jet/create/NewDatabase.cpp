// The empty database and new tables (see NewDatabase.h).
//
// The empty file, page by page:
//   0       the header;
//   1       the global usage map: row 0 an inline map from page 0 whose set bits are the free pages,
//           as long as the page allows (about 31,000 pages, 122 MiB): every page past the end of the
//           file is free; row 1 a second, empty map of the same kind;
//   2 - 5   the TDEFs of MSysObjects, MSysACEs, MSysQueries and MSysRelationships;
//   6       their usage maps (owned pages, pages with free space, one per index, two per long-value
//           column), all empty;
//   7 -     an empty root page for each of their indexes.
// A table created later takes a new page for its TDEF, one for its usage maps and one per index.
#include "NewDatabase.h"

#include "IndexNode.h"
#include "NewFilePages.h"
#include "PageRows.h"
#include "Pager.h"
#include "RowWriter.h"
#include "SystemTables.h"
#include "TableDefinitionWriter.h"
#include "UsageMapWriter.h"
#include "jet/File.h"

#include <numeric>

namespace varzelun::jet::writer {

namespace {

using format::usageMap::GlobalMapPage;
constexpr std::uint32_t SystemMapsPage = 6;
// Bytes of the global map's bitmap: page 1 holds it with the second map and the row directory.
constexpr std::size_t GlobalMapBitmapBytes = 3900;

// Where a table's usage maps go: rows of a usage-map page, their row pointers in the TDEF.
struct MapRows {
    std::uint32_t page = 0;
    std::uint8_t* bytes = nullptr;
    // A map of `pages`, all below 512: an inline map from page 0.
    std::uint32_t add(const std::vector<std::uint32_t>& pages = {}) {
        const auto slot = PageRows::append(bytes, 0, inlineUsageMap(usagemap::RowLength, pages));
        if (!slot) {
            throw InternalError("a table's usage maps do not fit their page");
        }
        return rowPointer(page, *slot);
    }
};

// An empty root page for each index of `table` from `newPage`, then its usage maps on `maps`; the
// index maps list their roots when `listRoots` (all below 512).
template <typename NewPage, typename RootBytes>
TablePages tablePages(const TableLayout& table, MapRows& maps, NewPage newPage, RootBytes rootBytes, bool listRoots) {
    TablePages pages;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const std::uint32_t root = newPage();
        IndexNode node;
        node.number = root;
        node.owner = table.tdefPage;
        node.page().encode(rootBytes(root));
        pages.indexRoots.push_back(root);
    }
    pages.ownedMap = maps.add();
    pages.freeMap = maps.add();
    for (const std::uint32_t root : pages.indexRoots) {
        pages.indexMaps.push_back(listRoots ? maps.add({root}) : maps.add());
        pages.distinctKeys.push_back(0);
    }
    for (std::size_t i = 0; i < table.longValueMaps.size(); ++i) {
        const std::uint32_t owned = maps.add();
        pages.longValueMaps.emplace_back(owned, maps.add());
    }
    return pages;
}

} // namespace

void writeEmptyDatabase(File& file, double created) {
    if (file.size() != 0) {
        throw InternalError("a new database is written only into an empty file");
    }
    PageImage image;
    for (std::uint32_t page = 0; page <= SystemMapsPage; ++page) {
        image.allocate();
    }
    PageRows::initialise(image.page(SystemMapsPage), 0);
    MapRows maps{SystemMapsPage, image.page(SystemMapsPage)};
    std::vector<TableLayout> system = systemTables();
    std::vector<TablePages> placed;
    for (const TableLayout& table : system) {
        placed.push_back(tablePages(
            table, maps, [&] { return image.allocate(); },
            [&](std::uint32_t page) { return std::span<std::uint8_t>(image.page(page), PageSize); }, true));
    }
    for (std::size_t t = 0; t < system.size(); ++t) {
        writeTableDefinition(image, system[t], placed[t]);
    }
    // Every page past the end of the file is free, as far as the bitmap reaches.
    std::vector<std::uint32_t> freePages(GlobalMapBitmapBytes * 8 - image.pageCount());
    std::iota(freePages.begin(), freePages.end(), image.pageCount());
    std::uint8_t* pageOne = image.page(GlobalMapPage);
    PageRows::initialise(pageOne, GlobalMapPage);
    if (!PageRows::append(pageOne, 0,
                          inlineUsageMap(format::usageMap::InlineBitmap + GlobalMapBitmapBytes, freePages)) ||
        !PageRows::append(pageOne, 0, inlineUsageMap(usagemap::RowLength, {}))) {
        throw InternalError("the global usage maps do not fit their page");
    }
    writeHeaderPage(image.page(0), created);
    std::uint64_t offset = 0;
    for (const auto piece : image.pieces()) {
        file.write(offset, piece);
        offset += piece.size();
    }
}

NewTables::NewTables(Database::Impl& db)
    : m_db(db), m_objects(readTableDefinition(db, format::catalog::TdefPage, "MSysObjects")),
      m_aces(readTableDefinition(db, format::catalog::TdefPage + 1, "MSysACEs")) {}

void NewTables::addSystemRows(Pager& pager, double created) {
    for (const auto& row : engineCatalogRows(systemTables(), created)) {
        RowWriter(m_db, pager, m_objects).insert(row);
    }
    for (const auto& row : enginePermissionRows()) {
        RowWriter(m_db, pager, m_aces).insert(row);
    }
}

void NewTables::create(Pager& pager, TableLayout& table, double created) {
    Database::Impl& db = m_db;
    table.tdefPage = allocatePage(db, pager);
    MapRows maps;
    maps.page = allocatePage(db, pager);
    PageRows::initialise(pager.write(maps.page).data(), 0);
    std::vector<std::uint32_t> roots;
    const auto newPage = [&] {
        const std::uint32_t page = allocatePage(db, pager);
        roots.push_back(page);
        return page;
    };
    const auto rootBytes = [&](std::uint32_t page) { return std::span<std::uint8_t>(pager.write(page)); };
    // The pager keeps a staged page where it is until the change ends, so the pointer stays good.
    maps.bytes = pager.write(maps.page).data();
    TablePages pages = tablePages(table, maps, newPage, rootBytes, false);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        addToUsageMap(db, pager, pages.indexMaps[i], roots[i]);
    }
    // The definition, and its continuation pages when it is longer than one.
    writeTableDefinition([&]() { return allocatePage(db, pager); },
                         [&](std::uint32_t page) { return std::span<std::uint8_t>(pager.write(page)); }, table, pages);

    RowWriter(db, pager, m_objects).insert(tableCatalogRow(table, created));
    for (const auto& row : tablePermissionRows(table)) {
        RowWriter(db, pager, m_aces).insert(row);
    }
    db.catalog.push_back({table.name, table.tdefPage});
    db.tables.resize(db.catalog.size());
    db.tableBytes.resize(db.catalog.size());
}

} // namespace varzelun::jet::writer
