// The type-0x01 pages one kind of row lives on in an existing file, changed through the pager: a
// table's data pages (owner: its TDEF page) or the long-value pages of a Memo or OLE column (owner
// "LVAL"). RowWriter and LongValueRows place, change and delete their rows here, and the pages'
// usage maps (owned pages, pages with room) follow.
//
//   RowPages data(db, pager, {table.tdefPage, table.ownedPagesMap, table.freeSpaceMap}, shortestRow);
//   const RowLocation at = data.add(row, 0);
//   if (!data.replace(at, longerRow)) { /* no room on its page */ }
//   data.remove(at);
//
// Layout choices, where Jet leaves room:
//   - a new row goes on the page the last one went to while it fits below that page's rows, else on
//     the lowest page of the free-space map that has room for it; a page found without room for it
//     leaves that map, as Jet's writers take a full page out. Without a free-space map it goes on the
//     last page of the owned-pages map when that has room. Otherwise it takes a new page
//     (allocatePage: a page the file no longer uses first), added to both maps;
//   - a page that a deleted or shortened row leaves with room for the shortest row joins the
//     free-space map;
//   - a page whose last live row is deleted leaves the maps and is freed (freePage), for any later
//     use; its deleted rows' numbers are named by nothing any more (index entries and row pointers
//     name live rows only);
//   - a deleted row keeps its directory entry with both flags and loses its bytes, and every page
//     written is packed (PageRows::store), as Jet compacts a page: no room is left between rows.
#pragma once

#include "Pager.h"

#include <span>
#include <vector>

namespace varzelun::jet {

class PageRows;

class RowPages {
public:
    struct Home {
        std::uint32_t owner = 0;        // the pages' owner field
        std::uint32_t ownedMap = 0;     // row pointer to the map of the pages; 0 when there is none
        std::uint32_t freeSpaceMap = 0; // row pointer to the map of those with room; 0 when there is none
    };

    // `shortestRow`: the fewest bytes a row of this kind has, for the free-space map.
    RowPages(Database::Impl& db, Pager& pager, Home home, std::size_t shortestRow);

    // Adds `row` with directory flags `flags`; returns where it went.
    RowLocation add(const std::vector<std::uint8_t>& row, std::uint16_t flags);
    // Gives the row at `where` the bytes `bytes`, keeping its flags; false, with nothing staged, when
    // its page has no room for them.
    bool replace(RowLocation where, std::vector<std::uint8_t> bytes);
    // Gives the row at `where` new flags and bytes that take no more room than it had.
    void set(RowLocation where, std::uint16_t flags, std::vector<std::uint8_t> bytes);
    // Deletes the row at `where`. A page left without a live row also leaves the maps of `others`,
    // homes of rows of the same kind that may list it.
    void remove(RowLocation where, std::span<const Home> others = {});

private:
    // Where a new row goes when there is no free-space map: the last page, when it has room.
    std::uint32_t lastPageWithRoom(std::size_t size);
    // `rows` (of page `number`) lost bytes: the page joins the free-space map when it has room.
    void noteRoom(std::uint32_t number, const PageRows& rows);

    Database::Impl& m_db;
    Pager& m_pager;
    Home m_home;
    std::size_t m_shortestRow;
    std::uint32_t m_lastAdded = 0; // the page the last new row went to
    // The page this writer last made: its count of free bytes is this engine's, exact (see add()).
    std::uint32_t m_made = 0;
};

} // namespace varzelun::jet
