// The memory budgets of the engine and of the layers above it, in one place: what a cache, a kept
// buffer or a staging area may hold, whatever the size of the deck. Everything else a command holds
// is what it must (a due order of 24 bytes a card, a batch of changes); these are the parts that
// could grow without bound and are cut off here instead.
//
//   if (kept + size > jet::budget::KeptLargeBytes) { ... give the block back to the system ... }
#pragma once

#include <cstddef>

namespace varzelun::jet::budget {

// Large blocks given back and kept for the next large buffers (LargeAllocator): their pages are
// there already, so using them again costs no first touches. Past this, blocks go back to the
// system; releaseKeptLarge() gives back the rest.
inline constexpr std::size_t KeptLargeBytes = std::size_t{128} << 20;

// Pages a new file's change stages before Pager::spill writes them out (8 MiB of copies).
inline constexpr std::size_t BuildingPages = 1024;

// Index entries of one table kept by a change before they are applied to the trees (IndexBulk.cpp),
// and the same for a new file: its trees are rebuilt whole at each application, so that a smaller
// budget would have a deck of a million cards rebuild them five times over (its entries take about
// 45 MiB), a third of the time of making it.
inline constexpr std::size_t KeptIndexBytes = std::size_t{8} << 20;
inline constexpr std::size_t KeptIndexBytesNewFile = std::size_t{64} << 20;

// Rows the card database layer's row cache reserves room for before its scan (it grows past them
// as the scan goes on): a damaged definition may claim any count.
inline constexpr std::size_t RowCacheReservedRows = 1'000'000;
// What that row cache (every row's location and integer values, with the index of one column by
// value: about 38 bytes a row of a card deck) may hold; a table that needs more keeps none, and is
// read through its index on ID or by a scan instead: a deck of up to about 200,000 cards keeps it.
// Renumbering fills it for its own batch whatever the size, and lets it go afterwards.
inline constexpr std::size_t RowCacheBytes = std::size_t{8} << 20;

// Rows whose texts the desktop program's cards window keeps, the ones it showed last (CardRows),
// about 200 bytes a card of a word list: a few screens.
inline constexpr std::size_t CardsWindowTextRows = 2048;

// Rows a flat buffer of rows read by the engine's own passes (the integrity check, the tool's card
// lists) reserves room for at most, for the same reason; past them it grows as it fills.
inline constexpr std::size_t ReservedRows = std::size_t{1} << 21;

} // namespace varzelun::jet::budget
