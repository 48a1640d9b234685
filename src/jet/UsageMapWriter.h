// Recording pages in usage maps, for changes made through the pager (see UsageMap.cpp for the
// layout and the reader).
//
//   const std::uint32_t page = allocatePage(db, pager);       // appended and marked used on page 1
//   addToUsageMap(db, pager, table.ownedPagesMap, page);
//   removeFromUsageMap(db, pager, index.usageMap, page);        // the page leaves the index
//   freePage(db, pager, page);                                 // zeroed, marked free on page 1
//
// A usage-map row never changes its length: an inline map that cannot cover the page is turned into
// a reference map of the same length (bitmap pages are allocated for it), as another Jet writer
// starts its maps; a map whose row is too short for that throws varzelun::Error.
#pragma once

#include "Pager.h"

namespace varzelun::jet {

// Adds `page` to the map the row pointer `pointer` names (nothing when it is already there).
void addToUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page);
// A new zero page at the end of the file, marked used in the database's global map (page 1, row 0,
// where a set bit means free). A page beyond that map's range is left out of it.
std::uint32_t allocatePage(const Database::Impl& db, Pager& pager);
// Removes `page` from the map the row pointer `pointer` names (nothing when it is not there).
void removeFromUsageMap(const Database::Impl& db, Pager& pager, std::uint32_t pointer, std::uint32_t page);
// Gives `page` back: its bytes are zeroed (an unused page) and it is marked free in the global map
// when that map covers it. The engine never takes a free page back itself (allocatePage appends);
// other writers may.
void freePage(const Database::Impl& db, Pager& pager, std::uint32_t page);

} // namespace varzelun::jet
