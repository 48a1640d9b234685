// Recording pages in usage maps, for changes made through the pager (see UsageMap.cpp for the
// layout and the reader), and taking pages from and giving them back to the database's global map.
//
//   const std::uint32_t page = allocatePage(db, pager);       // a free page taken again, or a new one
//   addToUsageMap(db, pager, table.ownedPagesMap, page);
//   removeFromUsageMap(db, pager, index.usageMap, page);        // the page leaves the index
//   freePage(db, pager, page);                                 // zeroed, marked free on page 1
//
// A usage-map row of a table, index or column never changes its length: an inline map that cannot
// cover the page is turned into a reference map of the same length (bitmap pages are allocated for
// it), as another Jet writer starts its maps; a map whose row is too short for that throws
// varzelun::Error.
//
// The global map (page 1, row 0, where a set bit means a free page) covers the whole file: when a
// page lies outside its window, the row is rewritten from page 0 to past the end of the file, in
// steps of 512 pages, growing within page 1 as Jet grows it, and a page the old window did not
// cover counts as used (beyond the end of the file: free, as Jet marks it). When page 1 has no room
// for the longer row it becomes a reference map, as Jet's maps of large files are. Pages taken
// from the map are the lowest free ones below the end of the file; pages 0 to 2 never are.
#pragma once

#include "Pager.h"

#include <span>
#include <vector>

namespace varzelun::jet {

// An inline map row of `size` bytes covering the pages from 0, with the bit of each of `pages` set:
// a new file's maps are made so (NewDatabase.cpp). Throws InternalError when one of them lies
// outside the row.
std::vector<std::uint8_t> inlineUsageMap(std::size_t size, std::span<const std::uint32_t> pages);

// Adds `page` to the map the row pointer `pointer` names (nothing when it is already there).
void addToUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page);
// Removes `page` from the map the row pointer `pointer` names (nothing when it is not there).
void removeFromUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page);
// The lowest page at or after `from` and below the pager's page count that the map `pointer` names
// lists; 0 when there is none.
std::uint32_t nextUsageMapPage(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t from);

// A zero page for the caller to fill, marked used in the global map: the lowest page the map marks
// free, else a new page at the end of the file. A page freed earlier in the same change is taken
// too: the pager journals it as the page it was when the change began.
std::uint32_t allocatePage(const Database::Impl& db, Pager& pager);
// Gives `page` back: its bytes are zeroed (an unused page) and it is marked free in the global map,
// for a later allocatePage. The caller has taken it out of every usage map that listed it.
void freePage(const Database::Impl& db, Pager& pager, std::uint32_t page);

} // namespace varzelun::jet
