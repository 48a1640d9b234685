// The due order as `varzelun-deck due` lists it, read from the card table in one scan and held in
// what the listing needs, whatever the size of the deck: for each card 24 bytes (its ltime, the first
// bytes of its word's sort key, its place in the table, its ID) and its word's text. The order is the
// review's, ORDER BY ltime, Word: cards without an ltime first, words by their General sort key,
// cards equal in both in the table's order.
//
//   const auto reading = db.readTransaction();
//   if (!writeDueList(db, out)) { ... list it through the review's own due order ... }
#pragma once

#include "ToolSupport.h"

#include "jet/Database.h"

namespace varzelun::tools {

// Writes "ltime TAB Word TAB ID" for every card of table book (the word escaped as appendEscaped
// does, a missing value empty), in due order, to `out`. Returns false, having written nothing, when
// the deck has no table book or its columns are not the ones this listing reads (ID and ltime whole
// numbers of at most 32 bits, Word a Text); the review's own loading then says what is wrong. Throws
// as the engine's reads do.
bool writeDueList(const jet::Database& database, Output& out);

} // namespace varzelun::tools
