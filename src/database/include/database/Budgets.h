// How much memory the card database layer and the desktop program may keep for rows, in one place:
// what each cache of rows may hold while the program waits in the tray with a deck connected.
#pragma once

#include <cstddef>

namespace varzelun::database::budgets {

// A table's row cache (RowCache.h: every row's location and integer values, with the index of one
// column by value, about 38 bytes a row of a card deck) is kept only while it holds at most this
// much: a deck of up to about 200,000 cards answers `WHERE ID = ?` and finds an answer's card from
// it, a larger one through its index on ID, else by a scan. Renumbering fills it for its own batch
// whatever the size, and lets it go afterwards.
inline constexpr std::size_t RowCacheBytes = std::size_t{8} << 20;

// The cards window keeps the texts of at most this many rows it showed last (CardRows), about
// 200 bytes a card of a word list: the rows of a few screens.
inline constexpr std::size_t CardsWindowTextRows = 2048;

} // namespace varzelun::database::budgets
