// A table as CSV (RFC 4180), as `varzelun-deck export` writes it and the desktop program's Export...
// saves the book: a header line of column names, then one line per row in storage order, lines
// ended by CR LF. Values are display texts. Texts are always quoted (so an empty text is "" and a
// null stays an empty field); binary data is quoted when it needs to be; numbers, dates and
// identifiers never need it. A word list read back from such a file (WordList.h) gives the same
// cards, IDs and due keys included.
//
//   deck::exportBook("deck.mdb", "words.csv");
//   deck::writeTableCsv(*database, "book", [&](std::string_view text) { out.write(text); });
//
// Every failure throws varzelun::Error with the text the user reads.
#pragma once

#include "jet/Database.h"

#include <functional>
#include <string>
#include <string_view>

namespace varzelun::deck {

// Writes table `table` of `database` as CSV to `write`, which gets the text in order, in pieces of
// about 256 KiB. A large table is read in parts by two threads at once. Throws when the table does
// not exist (before anything is written), for a row the engine cannot read, and whatever `write`
// throws.
void writeTableCsv(const jet::Database& database, const std::string& table,
                   const std::function<void(std::string_view text)>& write);

// Writes the book table of the deck at `deck` as CSV to the file `csvPath`: through a new file beside
// it, synced and renamed into place when complete, so a failure leaves whatever was there before.
// Replaces an existing file. Throws "Cannot write PATH: <reason>" when the file cannot be written.
void exportBook(const std::string& deck, const std::string& csvPath);

} // namespace varzelun::deck
