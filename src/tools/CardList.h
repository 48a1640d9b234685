// The cards of a deck in the review's two orders, read from the card table in one scan and held in
// what `due` and `renumber` need, whatever the size of the deck: for each card 24 bytes (the key it
// is ordered by, the first bytes of its word's sort key, its place in the table, its ID), its word's
// text and, for renumbering, 12 bytes more (its row and its ltime). The due order is ORDER BY ltime,
// Word: cards without an ltime first, words by their General sort key, cards equal in both in the
// table's order; the alphabetical order is ORDER BY Word, ties the same.
//
//   if (!writeDueList(db, out)) { ... list it through the review's own due order ... }
//   if (const auto count = renumberCards(db)) { ... } else { ... the review's own renumbering ... }
#pragma once

#include "ToolSupport.h"

#include "jet/Database.h"

#include <cstddef>
#include <optional>

namespace varzelun::tools {

// Writes "ltime TAB Word TAB ID" for every card of table book (the word escaped as appendEscaped
// does, a missing value empty), in due order, to `out`, all read in one read transaction. Returns
// false, having written nothing, when the deck has no table book or its columns are not the ones
// this listing reads (ID and ltime whole numbers of at most 32 bits, Word a Text); the review's own
// loading then says what is wrong. Throws as the engine's reads do.
bool writeDueList(const jet::Database& database, Output& out);

// Sets every card's ltime to its place (from 1) in alphabetical order, in one batch of
// Database::setIntegers at the rows the scan found, each change checked against the ID and the ltime
// seen there; returns how many cards there are. nullopt, having written nothing, where
// writeDueList() returns false and when a card has no ID or shares its ID with another: the
// review's renumbering, which writes by ID (the cards of one ID all taking the place of its last),
// then does it or says why not. Throws as setIntegers does (nothing is written when a row changed
// since the scan).
std::optional<std::size_t> renumberCards(jet::Database& database);

} // namespace varzelun::tools
